#include "depend/build_records.h"

#include <utility>

namespace orlix {

os::FileIdentity UntrustedIdentity() {
  os::FileIdentity identity;
  identity.device = identity.inode = identity.size = UINT64_MAX;
  identity.modified = -1;
  return identity;
}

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
  const uint32_t dir = FindPath(directory);
  const uint32_t obj = dir == kNone ? kNone : FindPath(object);
  if (obj == kNone) return false;
  if (!kept_.empty()) {
    auto found = kept_.find(KeyOf(dir, obj));
    if (found != kept_.end()) {
      *view = ViewOf(&found->second);
      return true;
    }
  }
  const image::StoredRecord* stored = image_ != nullptr && dir < imagePaths_ && obj < imagePaths_
                                          ? image_->FindRecord(dir, obj)
                                          : nullptr;
  if (stored == nullptr) return false;
  *view = ViewOf(stored);
  return true;
}

void BuildRecords::Keep(const std::string& directory, const std::string& object, Record record) {
  const uint32_t dir = PathId(directory);
  const uint32_t obj = PathId(object);
  auto inserted = kept_.emplace(KeyOf(dir, obj), Record());
  if (inserted.second && image_ != nullptr && dir < imagePaths_ && obj < imagePaths_ &&
      image_->FindRecord(dir, obj) != nullptr)
    ++shadowed_;
  inserted.first->second = std::move(record);
}

size_t BuildRecords::size() const {
  return (image_ != nullptr ? image_->recordCount() : 0) + kept_.size() - shadowed_;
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
  const uint32_t id = imagePaths_ + static_cast<uint32_t>(paths_.size());
  paths_.emplace_back(path);
  pathIds_.emplace(paths_.back(), id);
  return id;
}

std::string_view BuildRecords::path(uint32_t id) const {
  return id < imagePaths_ ? image_->path(id) : std::string_view(paths_[id - imagePaths_]);
}

uint32_t BuildRecords::InputId(const RecordedInput& input) {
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
    if (!replace && Find(dir, obj, &mine)) return;
    Record record;
    record.context = view.context();
    record.newest = view.newest();
    record.command = std::string(view.command());
    for (size_t i = 0; i < view.inputCount(); ++i) {
      const uint32_t was = view.inputs()[i];
      RecordedInput input = from.input(was);
      input.path = PathId(from.path(input.path));
      record.inputs.push_back(InputId(input));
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

}  // namespace orlix
