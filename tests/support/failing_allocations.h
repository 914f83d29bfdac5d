// Makes allocations fail on demand, so that the paths that handle running
// out of memory can be tested without exhausting the machine.
#ifndef ORLIXMAKE_TESTS_SUPPORT_FAILING_ALLOCATIONS_H_
#define ORLIXMAKE_TESTS_SUPPORT_FAILING_ALLOCATIONS_H_

#include <cstddef>

namespace orlix {
namespace test {

// While it lives, every operator new of more than limit bytes on the thread
// that made it throws std::bad_alloc. Only code linked into the test program
// itself is affected, not a loaded library.
class FailingAllocations {
 public:
  explicit FailingAllocations(size_t limit);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

 private:
  size_t saved_;
};

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_FAILING_ALLOCATIONS_H_
