/*
 * Replaces the program's global operator new and delete so that allocations pass through Allocate,
 * which throws above a limit kept for each thread. FailingAllocations sets that limit and puts the
 * former one back, so nested ones unwind correctly.
 */
#include "tests/support/failing_allocations.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace orlix {
namespace test {

namespace {
// No size exceeds SIZE_MAX, so by default nothing is refused.
thread_local size_t failAbove = SIZE_MAX;
}  // namespace

FailingAllocations::FailingAllocations(size_t limit) : saved_(failAbove) { failAbove = limit; }

FailingAllocations::~FailingAllocations() { failAbove = saved_; }

void* Allocate(size_t size) {
  if (size > failAbove) throw std::bad_alloc();
  // malloc(0) may return null, which would look like exhausted memory.
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace test
}  // namespace orlix

// The program's own allocation functions, replacing the library's.
void* operator new(size_t size) { return orlix::test::Allocate(size); }
void* operator new[](size_t size) { return orlix::test::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
