#include "depend/cache_file.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace orlix {

namespace {

using image::StoredDirective;
using image::StoredFile;

image::StoredInput StoredInputOf(const RecordedInput& input, uint32_t path) {
  image::StoredInput stored = {};
  stored.path = path;
  stored.kind = input.kind;
  stored.identity = StoredIdentityOf(input.identity);
  return stored;
}

// Every record, its paths and inputs numbered as the image numbers them.
void SaveRecords(const BuildRecords& records, ImageWriter* w) {
  std::vector<uint32_t> written(records.inputCount(), image::kNone);
  auto inputOf = [&](uint32_t id) {
    if (written[id] == image::kNone) {
      const RecordedInput input = records.input(id);
      written[id] = w->Input(StoredInputOf(input, w->Path(records.path(input.path))));
    }
    return written[id];
  };
  records.ForEach([&](uint32_t directory, uint32_t object, const BuildRecords::View& view) {
    image::StoredRecord stored = {};
    stored.directory = w->Path(records.path(directory));
    stored.object = w->Path(records.path(object));
    stored.context = view.context();
    stored.newest = view.newest();
    stored.objectIdentity = StoredIdentityOf(view.object());
    stored.command = w->Text(view.command());
    std::vector<uint32_t> inputs;
    inputs.reserve(view.inputCount());
    for (size_t i = 0; i < view.inputCount(); ++i) inputs.push_back(inputOf(view.inputs()[i]));
    if (view.inputCount() != 0) stored.newestInput = inputOf(view.newestInput());
    std::vector<image::StoredNote> notes;
    for (size_t i = 0; i < view.noteCount(); ++i) {
      const BuildRecords::Note note = view.note(i);
      notes.push_back(
          {note.kind, w->Path(records.path(note.file)), w->Text(note.other), note.number});
    }
    w->Record(stored, inputs, notes);
  });
}

StoredDirective StoredDirectiveOf(const Directive& d, ImageWriter* w) {
  StoredDirective stored = {};
  stored.kind = static_cast<uint8_t>(d.kind);
  stored.includeKind = d.include.kind;
  stored.line = d.line;
  stored.name = w->Text(d.include.name);
  stored.macro = w->Text(d.macro);
  stored.text = w->Text(d.text);
  return stored;
}

// What a file kept in image costs of the budget, as CostOf counts it.
size_t StoredCost(const CacheImage& image, const StoredFile& file) {
  size_t cost = kCacheEntryCost + image.path(file.path).size() + image.text(file.guard).size();
  const StoredDirective* d = image.directives(file.firstDirective);
  for (uint32_t i = 0; i < file.directiveCount; ++i) {
    cost += sizeof(Directive) + image.text(d[i].name).size() + image.text(d[i].macro).size() +
            image.text(d[i].text).size();
  }
  return cost;
}

// The files of the image that nothing kept since replaces, as long as they
// fit the budget beside what was kept since, then those.
void SaveDirectives(const DependencyCache& cache, ImageWriter* w) {
  size_t cost = cache.directives.cost();
  const CacheImage* image = cache.image.get();
  for (size_t i = 0; image != nullptr && i < image->fileCount(); ++i) {
    const StoredFile& file = image->file(static_cast<uint32_t>(i));
    const std::string path(image->path(file.path));
    if (cache.directives.Holds(path)) continue;
    cost += StoredCost(*image, file);
    if (cost > cache.directives.budget()) break;
    StoredFile stored = file;
    stored.path = w->Path(path);
    stored.guard = w->Text(image->text(file.guard));
    std::vector<StoredDirective> directives(
        image->directives(file.firstDirective),
        image->directives(file.firstDirective) + file.directiveCount);
    for (StoredDirective& d : directives) {
      d.name = w->Text(image->text(d.name));
      d.macro = w->Text(image->text(d.macro));
      d.text = w->Text(image->text(d.text));
    }
    w->File(stored, directives);
  }
  cache.directives.ForEach(
      [&](const std::string& path, const os::FileIdentity& identity, const DirectiveList& list) {
        StoredFile stored = {};
        stored.path = w->Path(path);
        stored.guard = w->Text(list.guard);
        stored.identity = StoredIdentityOf(identity);
        std::vector<StoredDirective> directives;
        directives.reserve(list.directives.size());
        for (const Directive& d : list.directives) directives.push_back(StoredDirectiveOf(d, w));
        w->File(stored, directives);
      });
}

void SaveCompiler(const std::string& key, const PredefinedMacros& macros, ImageWriter* w) {
  image::StoredCompiler stored = {};
  stored.key = w->Text(key);
  stored.fingerprint = macros.fingerprint;
  std::vector<image::StoredDefine> defines;
  defines.reserve(macros.defines.size());
  for (const auto& define : macros.defines)
    defines.push_back({w->Text(define.first), w->Text(define.second)});
  w->Compiler(stored, defines);
}

// Each compiler's macros; a compiler that could not be asked is asked again
// in a later run.
void SavePredefined(const DependencyCache& cache, ImageWriter* w) {
  const CacheImage* image = cache.image.get();
  for (size_t i = 0; image != nullptr && i < image->compilerCount(); ++i) {
    const std::string key(image->text(image->compiler(static_cast<uint32_t>(i)).key));
    if (cache.predefined.count(key) != 0) continue;
    SaveCompiler(key, *StoredPredefined(image, key), w);
  }
  for (const auto& entry : cache.predefined) {
    if (entry.second != nullptr) SaveCompiler(entry.first, *entry.second, w);
  }
}

bool HoldsNothing(const DependencyCache& cache) {
  return cache.image == nullptr && cache.records.size() == 0 && cache.directives.size() == 0 &&
         cache.predefined.empty();
}

// Turns what image holds into entries of cache's own: in place of what
// cache holds (replace), or only where it holds nothing.
void TakeEntries(const CacheImage& image, bool replace, DependencyCache* cache) {
  for (size_t i = 0; i < image.fileCount(); ++i) {
    const StoredFile& file = image.file(static_cast<uint32_t>(i));
    const std::string path(image.path(file.path));
    if (!replace && cache->directives.Holds(path)) continue;
    const os::FileIdentity identity = IdentityOf(file.identity);
    // A foreign image may keep two entries for one path: the one it finds
    // for the path is the one taken.
    std::shared_ptr<const DirectiveList> list = StoredDirectives(&image, path, identity);
    if (list != nullptr) cache->directives.Store(path, identity, list, CostOf(path, *list));
  }
  for (size_t i = 0; i < image.compilerCount(); ++i) {
    const std::string key(image.text(image.compiler(static_cast<uint32_t>(i)).key));
    if (replace || cache->predefined.count(key) == 0)
      cache->predefined[key] = StoredPredefined(&image, key);
  }
}

// An image made ahead holds what the cache held when it was made: it goes
// once the cache holds something else, or is saved.
void DropPrepared(DependencyCache* cache) {
  cache->prepared.clear();
  cache->preparedAt.reset();
}

}  // namespace

std::string SaveCache(const DependencyCache& cache) {
  ImageWriter w;
  SaveRecords(cache.records, &w);
  SaveDirectives(cache, &w);
  SavePredefined(cache, &w);
  return w.Finish();
}

void PrepareImage(DependencyCache* cache) {
  if (cache == nullptr || !cache->keptByHost || !cache->changed ||
      cache->preparedAt == cache->version)
    return;
  cache->prepared = SaveCache(*cache);
  cache->preparedAt = cache->version;
}

std::string TakeImage(DependencyCache* cache) {
  std::string image = std::move(cache->prepared);
  const bool current = cache->preparedAt == cache->version;
  DropPrepared(cache);
  return current ? image : SaveCache(*cache);
}

bool LoadCache(const char* data, size_t size, DependencyCache* cache, CacheBytes bytes) {
  // Bytes that are not 8-aligned cannot be read in place: they are copied.
  const bool inPlace = bytes == CacheBytes::kInPlace && reinterpret_cast<uintptr_t>(data) % 8 == 0;
  std::shared_ptr<const CacheImage> loaded =
      inPlace ? CacheImage::InPlace(data, size) : CacheImage::Copied(data, size);
  if (loaded == nullptr) return false;
  DropPrepared(cache);
  if (HoldsNothing(*cache)) {
    cache->image = loaded;
    cache->records = BuildRecords(std::move(loaded));
    return true;
  }
  // Entry by entry: what the image the cache was read from holds becomes
  // the cache's own first, so that no pointer into either image stays.
  BuildRecords merged;
  merged.TakeFrom(cache->records, false);
  merged.TakeFrom(BuildRecords(loaded), true);
  cache->records = std::move(merged);
  if (cache->image != nullptr) TakeEntries(*cache->image, false, cache);
  TakeEntries(*loaded, true, cache);
  cache->image = nullptr;
  // What the cache held that its host has not been handed yet stays to be
  // saved: the bytes loaded are the host's already.
  return true;
}

std::shared_ptr<const DirectiveList> StoredDirectives(const CacheImage* image,
                                                      const std::string& path,
                                                      const os::FileIdentity& identity) {
  if (image == nullptr) return nullptr;
  const StoredFile* file = image->FileOf(image->FindPath(path));
  if (file == nullptr || IdentityOf(file->identity) != identity) return nullptr;
  auto list = std::make_shared<DirectiveList>();
  list->guard = std::string(image->text(file->guard));
  list->directives.resize(file->directiveCount);
  const StoredDirective* stored = image->directives(file->firstDirective);
  for (uint32_t i = 0; i < file->directiveCount; ++i) {
    Directive& d = list->directives[i];
    d.kind = static_cast<DirectiveKind>(stored[i].kind);
    d.include.kind = stored[i].includeKind;
    d.line = stored[i].line;
    d.include.name = std::string(image->text(stored[i].name));
    d.macro = std::string(image->text(stored[i].macro));
    d.text = std::string(image->text(stored[i].text));
  }
  return list;
}

std::shared_ptr<const PredefinedMacros> StoredPredefined(const CacheImage* image,
                                                         const std::string& key) {
  for (size_t i = 0; image != nullptr && i < image->compilerCount(); ++i) {
    const image::StoredCompiler& c = image->compiler(static_cast<uint32_t>(i));
    if (image->text(c.key) != key) continue;
    auto macros = std::make_shared<PredefinedMacros>();
    macros->fingerprint = c.fingerprint;
    const image::StoredDefine* define = image->defines(c.firstDefine);
    for (uint32_t k = 0; k < c.defineCount; ++k)
      macros->defines.emplace_back(std::string(image->text(define[k].name)),
                                   std::string(image->text(define[k].value)));
    return macros;
  }
  return nullptr;
}

}  // namespace orlix
