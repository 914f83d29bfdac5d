/*
 * Holds build records in two layers: a cache image that is only read, and the map kept_, whose
 * entry for a key hides the image's. Path and input numbers below the image's counts belong to the
 * image; higher ones, less that count, index the vectors filled since. Keep, KeepAlone and
 * TakeFrom all store through KeepByKey, which also keeps the counters behind size() and, once
 * KeepAlone has made it, the index by file. A record is dropped by storing a marker in kept_,
 * since the image cannot change.
 */
#include "depend/build_records.h"

#include <algorithm>
#include <utility>

#include "depend/paths.h"

namespace orlix {

os::FileIdentity UntrustedIdentity() {
  os::FileIdentity identity;
  identity.device = identity.inode = identity.size = UINT64_MAX;
  identity.modified = -1;
  return identity;
}

os::FileIdentity ObjectIdentity(const os::FileIdentity& identity) {
  os::FileIdentity kept = identity;
  kept.changed = 0;
  return kept;
}

// A View has either stored_ or kept_ set. One that Find has not filled has neither, and must not
// be read.
os::FileIdentity BuildRecords::View::object() const {
  return stored_ ? IdentityOf(stored_->objectIdentity) : kept_->object;
}

// Points into the image or the kept record's own vector, so it must not be used after that record
// is replaced.
const uint32_t* BuildRecords::View::inputs() const {
  return stored_ ? image_->inputList(stored_->firstInput) : kept_->inputs.data();
}

BuildRecords::Note BuildRecords::View::note(size_t i) const {
  if (kept_ != nullptr) return kept_->notes[i];
  const image::StoredNote& n = image_->notes(stored_->firstNote)[i];
  return Note{n.kind, n.file, std::string(image_->text(n.other)), n.number};
}

std::string_view BuildRecords::View::command() const {
  return stored_ ? image_->text(stored_->command) : std::string_view(kept_->command);
}

// Without an image both counts stay 0, and every number is an index into the vectors here.
BuildRecords::BuildRecords(std::shared_ptr<const CacheImage> image) : image_(std::move(image)) {
  if (image_ == nullptr) return;
  imagePaths_ = static_cast<uint32_t>(image_->pathCount());
  imageInputs_ = static_cast<uint32_t>(image_->inputCount());
}

BuildRecords::View BuildRecords::ViewOf(const image::StoredRecord* stored) const {
  View view;
  view.image_ = image_.get();
  view.stored_ = stored;
  return view;
}

BuildRecords::View BuildRecords::ViewOf(const Record* kept) const {
  View view;
  view.kept_ = kept;
  return view;
}

bool BuildRecords::Find(const std::string& directory, const std::string& object, View* view) const {
  // A path without a number is in no record, so the search ends here without giving it one.
  const uint32_t dir = FindPath(directory);
  const uint32_t obj = dir == kNone ? kNone : FindPath(object);
  if (obj == kNone) return false;
  if (!kept_.empty()) {
    auto found = kept_.find(KeyOf(dir, obj));
    if (found != kept_.end()) {
      // Must not fall through to the image, which may still hold the record that was dropped.
      if (found->second.dropped) return false;
      *view = ViewOf(&found->second);
      return true;
    }
  }
  // Numbers from imagePaths_ on were made after the image, so it can have no record with them.
  const image::StoredRecord* stored = image_ != nullptr && dir < imagePaths_ && obj < imagePaths_
                                          ? image_->FindRecord(dir, obj)
                                          : nullptr;
  if (stored == nullptr) return false;
  *view = ViewOf(stored);
  return true;
}

void BuildRecords::Keep(const std::string& directory, const std::string& object, Record record) {
  KeepByKey(KeyOf(PathId(directory), PathId(object)), std::move(record), "");
}

void BuildRecords::KeepAlone(const std::string& directory, const std::string& object,
                             Record record) {
  if (!filed_) {
    // ForEach passes over dropped records, so the index starts with live keys only; KeepByKey
    // keeps it so from then on.
    ForEach([this](uint32_t dir, uint32_t obj, const View&) {
      byFile_[FileOf(dir, obj)].push_back(KeyOf(dir, obj));
    });
    filed_ = true;
  }
  const uint32_t dir = PathId(directory);
  const uint32_t obj = PathId(object);
  const uint64_t key = KeyOf(dir, obj);
  const std::string file = FileOf(dir, obj);
  auto others = byFile_.find(file);
  if (others != byFile_.end()) {
    // Walks a copy, because KeepByKey erases each dropped key from this same vector.
    for (const uint64_t other : std::vector<uint64_t>(others->second)) {
      if (other == key) continue;
      Record none;
      none.dropped = true;
      KeepByKey(other, std::move(none), file);
    }
  }
  KeepByKey(key, std::move(record), file);
}

void BuildRecords::KeepByKey(uint64_t key, Record record, const std::string& file) {
  // The key holds the directory in its high half and the object in its low half: 2 and 5 give
  // 0x200000005.
  const uint32_t dir = static_cast<uint32_t>(key >> 32);
  const uint32_t obj = static_cast<uint32_t>(key);
  auto inserted = kept_.emplace(key, Record());
  // Counted only when the key is new to kept_, so that replacing a record twice does not count the
  // image's twice.
  if (inserted.second && image_ != nullptr && dir < imagePaths_ && obj < imagePaths_ &&
      image_->FindRecord(dir, obj) != nullptr)
    ++shadowed_;
  Record& kept = inserted.first->second;
  // Takes back the count of a marker that is being replaced; the next line counts the new record
  // if it is one.
  if (!inserted.second && kept.dropped) --dropped_;
  if (record.dropped) ++dropped_;
  const bool dropped = record.dropped;
  kept = std::move(record);
  if (!filed_) return;
  std::vector<uint64_t>& keys = byFile_[file.empty() ? FileOf(dir, obj) : file];
  auto at = std::find(keys.begin(), keys.end(), key);
  if (dropped && at != keys.end()) keys.erase(at);
  if (!dropped && at == keys.end()) keys.push_back(key);
}

// Directory "/w" with "p/a.o" and directory "/w/p" with "a.o" both give "/w/p/a.o".
std::string BuildRecords::FileOf(uint32_t directory, uint32_t object) const {
  return NormalizePath(JoinPath(std::string(path(directory)), std::string(path(object))));
}

bool BuildRecords::SetObject(const std::string& directory, const std::string& object,
                             const os::FileIdentity& identity) {
  const uint32_t dir = FindPath(directory);
  const uint32_t obj = dir == kNone ? kNone : FindPath(object);
  auto found = obj == kNone ? kept_.end() : kept_.find(KeyOf(dir, obj));
  if (found == kept_.end()) return false;
  found->second.object = ObjectIdentity(identity);
  return true;
}

size_t BuildRecords::size() const {
  // With 10 records in the image, one replaced, one dropped and one new: 10 + 3 - 2 - 1 = 10.
  return (image_ != nullptr ? image_->recordCount() : 0) + kept_.size() - shadowed_ - dropped_;
}

uint32_t BuildRecords::FindPath(std::string_view path) const {
  if (image_ != nullptr) {
    const uint32_t id = image_->FindPath(path);
    if (id != kNone) return id;
  }
  if (pathIds_.empty()) return kNone;
  auto found = pathIds_.find(std::string(path));
  return found == pathIds_.end() ? kNone : found->second;
}

uint32_t BuildRecords::PathId(std::string_view path) {
  const uint32_t known = FindPath(path);
  if (known != kNone) return known;
  // With 100 paths in the image, the first new path gets 100 and the next 101. FindPath was asked
  // first, so no path gets two numbers.
  const uint32_t id = imagePaths_ + static_cast<uint32_t>(paths_.size());
  paths_.emplace_back(path);
  pathIds_.emplace(paths_.back(), id);
  return id;
}

// For a path added since, the view may not outlive the next PathId, which can move the strings as
// paths_ grows.
std::string_view BuildRecords::path(uint32_t id) const {
  return id < imagePaths_ ? image_->path(id) : std::string_view(paths_[id - imagePaths_]);
}

uint32_t BuildRecords::InputId(const RecordedInput& input) {
  // Looks only among the inputs added since: one equal to an input of the image gets a number of
  // its own.
  auto found = inputIds_.find(input);
  if (found != inputIds_.end()) return found->second;
  const uint32_t id = imageInputs_ + static_cast<uint32_t>(inputs_.size());
  inputs_.push_back(input);
  inputIds_.emplace(input, id);
  return id;
}

RecordedInput BuildRecords::input(uint32_t id) const {
  if (id >= imageInputs_) return inputs_[id - imageInputs_];
  const image::StoredInput& stored = image_->input(id);
  RecordedInput input;
  input.path = stored.path;
  input.kind = static_cast<RecordedInput::Kind>(stored.kind);
  input.identity = IdentityOf(stored.identity);
  return input;
}

void BuildRecords::TakeFrom(const BuildRecords& from, bool replace) {
  from.ForEach([&](uint32_t directory, uint32_t object, const View& view) {
    const std::string dir(from.path(directory));
    const std::string obj(from.path(object));
    View mine;
    // A dropped record counts as none here, so it is filled again even without replace.
    if (!replace && Find(dir, obj, &mine)) return;
    Record record;
    record.context = view.context();
    record.newest = view.newest();
    record.object = view.object();
    record.command = std::string(view.command());
    for (size_t i = 0; i < view.inputCount(); ++i) {
      const uint32_t was = view.inputs()[i];
      RecordedInput input = from.input(was);
      // Numbers of from mean nothing here, so each path is carried over by its text and numbered
      // anew.
      input.path = PathId(from.path(input.path));
      record.inputs.push_back(InputId(input));
      // Compares the number from had, before its translation.
      if (was == view.newestInput()) record.newestInput = record.inputs.back();
    }
    for (size_t i = 0; i < view.noteCount(); ++i) {
      Note note = view.note(i);
      note.file = PathId(from.path(note.file));
      record.notes.push_back(std::move(note));
    }
    Keep(dir, obj, std::move(record));
  });
}

void BuildRecords::DropUnusedInputs() {
  if (inputs_.size() < dropAt_) return;
  std::vector<uint32_t> renumbered(inputs_.size(), kNone);
  auto use = [&](uint32_t id) {
    // 0 only marks the input as used; its new number is given below.
    if (id >= imageInputs_) renumbered[id - imageInputs_] = 0;
  };
  for (const auto& entry : kept_) {
    for (uint32_t id : entry.second.inputs) use(id);
    // Without inputs newestInput names nothing, and its default 0 would keep an unrelated input.
    if (!entry.second.inputs.empty()) use(entry.second.newestInput);
  }
  // Numbered in their order, so that a record's inputs stay sorted; all
  // made before anything changes, so that a want of memory changes nothing.
  std::vector<RecordedInput> used;
  decltype(inputIds_) ids;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (renumbered[i] == kNone) continue;
    // With 100 inputs in the image and only 101 and 104 in use, 101 becomes 100 and 104 becomes
    // 101.
    renumbered[i] = imageInputs_ + static_cast<uint32_t>(used.size());
    used.push_back(inputs_[i]);
    ids.emplace(inputs_[i], renumbered[i]);
  }
  auto number = [&](uint32_t id) { return id < imageInputs_ ? id : renumbered[id - imageInputs_]; };
  for (auto& entry : kept_) {
    Record& record = entry.second;
    for (uint32_t& id : record.inputs) id = number(id);
    if (!record.inputs.empty()) record.newestInput = number(record.newestInput);
  }
  inputs_.swap(used);
  inputIds_.swap(ids);
  // 700 inputs left set the next limit to 1400; 300 left set it to 1024.
  dropAt_ = std::max(kFewestToDrop, 2 * inputs_.size());
}

}  // namespace orlix
