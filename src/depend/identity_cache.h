// What was made from a file's contents, kept while the file stays as it was:
// looked up by the file's path and valid only for the same identity.
#ifndef ORLIXMAKE_DEPEND_IDENTITY_CACHE_H_
#define ORLIXMAKE_DEPEND_IDENTITY_CACHE_H_

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/os.h"

namespace orlix {

// Holds values of at most a budget of bytes in all (each value's cost as
// its maker counts it); past that, the least recently used go. A value that
// is in use stays alive until its user lets it go.
template <typename Value>
class IdentityCache {
 public:
  explicit IdentityCache(size_t budget) : budget_(budget) {}
  IdentityCache(const IdentityCache&) = delete;
  IdentityCache& operator=(const IdentityCache&) = delete;

  // The value kept for path when it was made from a file of this identity;
  // null otherwise.
  std::shared_ptr<const Value> Find(const std::string& path, const os::FileIdentity& identity) {
    auto found = entries_.find(path);
    if (found == entries_.end() || found->second.identity != identity) return nullptr;
    recent_.splice(recent_.begin(), recent_, found->second.recent);
    return found->second.value;
  }

  // Keeps value, made from the file at path with identity, in place of what
  // was kept for path.
  void Store(const std::string& path, const os::FileIdentity& identity,
             std::shared_ptr<const Value> value, size_t cost) {
    Drop(path);
    if (cost > budget_) return;
    auto inserted = entries_.emplace(path, Entry{identity, std::move(value), cost, {}});
    recent_.push_front(&inserted.first->first);
    inserted.first->second.recent = recent_.begin();
    cost_ += cost;
    while (cost_ > budget_) Drop(*recent_.back());
  }

  void Drop(const std::string& path) {
    auto found = entries_.find(path);
    if (found == entries_.end()) return;
    cost_ -= found->second.cost;
    recent_.erase(found->second.recent);
    entries_.erase(found);
  }

  // Whether anything is kept for path, of whatever identity.
  bool Holds(const std::string& path) const { return entries_.count(path) != 0; }

  size_t size() const { return entries_.size(); }
  size_t cost() const { return cost_; }
  size_t budget() const { return budget_; }

  // Calls visit(path, identity, value) for each entry, least recently used
  // first, so that keeping them in that order keeps the order of use.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
      const Entry& entry = entries_.at(**it);
      visit(**it, entry.identity, *entry.value);
    }
  }

 private:
  struct Entry {
    os::FileIdentity identity;
    std::shared_ptr<const Value> value;
    size_t cost;
    typename std::list<const std::string*>::iterator recent;
  };

  size_t budget_;
  size_t cost_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::list<const std::string*> recent_;  // the keys, most recently used first
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_IDENTITY_CACHE_H_
