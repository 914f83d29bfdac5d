#include "depend/build_records.h"

#include <utility>

namespace orlix {

os::FileIdentity UntrustedIdentity() {
  os::FileIdentity identity;
  identity.device = identity.inode = identity.size = UINT64_MAX;
  identity.modified = -1;
  return identity;
}

const BuildRecords::Record* BuildRecords::Find(const std::string& key) const {
  auto found = records_.find(key);
  return found == records_.end() ? nullptr : &found->second;
}

void BuildRecords::Keep(const std::string& key, Record record) {
  records_[key] = std::move(record);
}

namespace {

// The number of key in values, added when it is new.
template <typename Key, typename Map>
uint32_t Intern(const Key& key, std::vector<Key>* values, Map* ids) {
  auto found = ids->find(key);
  if (found != ids->end()) return found->second;
  const uint32_t id = static_cast<uint32_t>(values->size());
  values->push_back(key);
  ids->emplace(key, id);
  return id;
}

}  // namespace

uint32_t BuildRecords::PathId(const std::string& path) { return Intern(path, &paths_, &pathIds_); }

uint32_t BuildRecords::InputId(const RecordedInput& input) {
  return Intern(input, &inputs_, &inputIds_);
}

}  // namespace orlix
