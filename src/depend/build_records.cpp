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

uint32_t BuildRecords::PathId(const std::string& path) {
  auto found = pathIds_.find(path);
  if (found != pathIds_.end()) return found->second;
  const uint32_t id = static_cast<uint32_t>(paths_.size());
  paths_.push_back(path);
  pathIds_.emplace(path, id);
  return id;
}

uint32_t BuildRecords::InputId(const RecordedInput& input) {
  auto found = inputIds_.find(input);
  if (found != inputIds_.end()) return found->second;
  const uint32_t id = static_cast<uint32_t>(inputs_.size());
  inputs_.push_back(input);
  inputIds_.emplace(input, id);
  return id;
}

}  // namespace orlix
