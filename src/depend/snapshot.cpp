/*
 * Answers questions about a build's files from what is already known, turning to the disk or the
 * compiler last. Stat results, directives, prerequisites and macros are first sought in the
 * snapshot's own maps; the contents then in the DependencyCache and its image, and what is newly
 * made goes back into both where it may be kept. LookAhead fills the facts of recorded paths from
 * several threads, and StatRecorded waits for it before touching them. The abort flag cuts reads
 * and look-aheads short, and an unfinished look-ahead is thrown away.
 */
#include "depend/snapshot.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

#include "depend/cache_file.h"
#include "depend/dependency_file.h"
#include "depend/include_graph.h"
#include "depend/paths.h"
#include "depend/predefined_macros.h"

namespace orlix {

namespace {
// What the image the cache was loaded from keeps for the file at path.
std::shared_ptr<const DirectiveList> FromImage(const CacheImage* image, const std::string& path,
                                               const os::FileIdentity& identity,
                                               IdentityCache<DirectiveList> DependencyCache::*) {
  // The unnamed last parameter only selects the overload: KeptOrMade passes its member pointer, so
  // the list type decides at compile time whether the image is asked.
  return StoredDirectives(image, path, identity);
}
// Dependency files' lists are kept in the records instead.
std::shared_ptr<const PathList> FromImage(const CacheImage*, const std::string&,
                                          const os::FileIdentity&,
                                          IdentityCache<PathList> DependencyCache::*) {
  // Null sends KeptOrMade on to read the file.
  return nullptr;
}
}  // namespace

// An estimate for the cache's budget, not exact memory use. A file "a.h" with guard "A_H" and no
// directives costs 128 + 3 + 3 = 134.
size_t CostOf(const std::string& path, const DirectiveList& directives) {
  size_t cost = kCacheEntryCost + path.size() + directives.guard.size();
  for (const Directive& d : directives.directives)
    cost += sizeof d + d.include.name.size() + d.macro.size() + d.text.size();
  return cost;
}

size_t CostOf(const std::string& path, const PathList& paths) {
  size_t cost = kCacheEntryCost + path.size();
  for (const std::string& p : paths) cost += sizeof p + p.size();
  return cost;
}

// now_ is taken once, so Settled, Ahead and CheckClock measure against the same moment however
// long the build runs.
Snapshot::Snapshot(Disk& disk, DependencyCache* cache, MessageSink sink,
                   const std::atomic<int32_t>* abort)
    : disk_(disk), cache_(cache), sink_(std::move(sink)), abort_(abort), now_(disk.Now()) {}

struct Snapshot::LookingAhead {
  std::vector<uint32_t> ids;  // the paths to look at, by their numbers
  size_t base = 0;            // where their facts begin in factsByNumber_
  // Shared by the threads: each fetch_add claims the next chunk, so no id is looked at twice.
  std::atomic<size_t> next{0};
  std::function<void()> work;  // looks at the ids not yet taken, a chunk at a time
  std::vector<std::thread> threads;
};

// The threads use this snapshot and its cache, so they must be joined before any member goes away.
Snapshot::~Snapshot() { AwaitLookAhead(); }

// Paths numbered by the records share their facts with Unchanged and LookAhead; other paths go by
// name into facts_. A missing file is remembered too, so it is not looked for again.
os::FileKind Snapshot::Stat(const std::string& path, os::FileIdentity* identity) {
  if (cache_ != nullptr) {
    const uint32_t id = cache_->records.FindPath(path);
    if (id != BuildRecords::kNone) return StatRecorded(id, identity);
  }
  auto found = facts_.find(path);
  if (found == facts_.end()) {
    Facts facts;
    ++statCount_;
    facts.kind = disk_.Stat(path, &facts.identity);
    found = facts_.emplace(path, facts).first;
  }
  *identity = found->second.identity;
  return found->second.kind;
}

os::FileKind Snapshot::StatRecorded(uint32_t id, os::FileIdentity* identity) {
  AwaitLookAhead();
  // The records may have numbered more paths since the last resize; new slots start at 0, not
  // looked at.
  if (id >= recordedFacts_.size()) recordedFacts_.resize(cache_->records.pathCount(), 0);
  uint32_t& slot = recordedFacts_[id];
  if (slot == 0) {
    Facts facts;
    ++statCount_;
    facts.kind = disk_.Stat(std::string(cache_->records.path(id)), &facts.identity);
    factsByNumber_.push_back(facts);
    // Stored after the push, so the slot is the index plus one: the first facts get 1, and 0 stays
    // free to mean none.
    slot = static_cast<uint32_t>(factsByNumber_.size());
  }
  const Facts& facts = factsByNumber_[slot - 1];
  *identity = facts.identity;
  return facts.kind;
}

std::vector<uint32_t> Snapshot::RecordedFor(const std::string& directory) const {
  const BuildRecords& records = cache_->records;
  std::vector<uint32_t> ids;
  const uint32_t dir = records.FindPath(directory);
  // A directory without a number has no records, so there is nothing to look at.
  if (dir == BuildRecords::kNone) return ids;
  std::vector<uint8_t> wanted(records.pathCount(), 0);
  auto want = [&](uint32_t id) {
    // Taken once even when many objects share a header, and skipped when its facts are already
    // known; two threads therefore never get the same id.
    if (wanted[id] == 0 && (id >= recordedFacts_.size() || recordedFacts_[id] == 0)) {
      wanted[id] = 1;
      ids.push_back(id);
    }
  };
  records.ForEach([&](uint32_t directoryOf, uint32_t object, const BuildRecords::View& view) {
    if (directoryOf != dir) return;
    want(object);
    for (size_t i = 0; i < view.inputCount(); ++i) want(records.inputPath(view.inputs()[i]));
  });
  return ids;
}

void Snapshot::LookAhead(const std::string& directory, size_t minimum) {
  // Ends an earlier look-ahead first, since this one reads recordedFacts_ and resizes
  // factsByNumber_.
  AwaitLookAhead();
  // There are never more to look at than the records number paths.
  if (cache_ == nullptr || cache_->records.pathCount() < minimum || !disk_.StatsFromManyThreads() ||
      Aborted())
    return;
  std::unique_ptr<LookingAhead> ahead(new LookingAhead);
  ahead->ids = RecordedFor(directory);
  // A few hundred stats take about as long as a thread's start and end
  // (a 400-source no-op: 900 files, over three threads, a fifth off).
  const size_t threads = std::min<size_t>(
      {8, std::thread::hardware_concurrency(), ahead->ids.size() / kLookAheadPerThread});
  // 900 ids give 900 / 256 = 3 threads at most, and 511 give 1, which is not worth starting.
  // hardware_concurrency may return 0 when it cannot tell, which also ends here.
  if (ahead->ids.size() < minimum || threads < 2) return;
  // Each thread writes the facts of its own ids, where they will stay.
  ahead->base = factsByNumber_.size();
  // Resized before the threads start because they write through a raw pointer into the vector:
  // growing it while they run would move the facts away. StatRecorded waits for them before it
  // appends.
  factsByNumber_.resize(ahead->base + ahead->ids.size());
  Facts* facts = factsByNumber_.data() + ahead->base;
  LookingAhead* a = ahead.get();
  a->work = [this, a, facts] {
    constexpr size_t kChunk = 64;
    // 900 ids are taken in chunks from 0, 64 and so on up to 896, the last holding 4; the next
    // claim, 960, ends the loop. An abort is seen between chunks, not within one.
    for (size_t first; (first = a->next.fetch_add(kChunk)) < a->ids.size() && !Aborted();) {
      for (size_t i = first; i < std::min(a->ids.size(), first + kChunk); ++i)
        facts[i].kind =
            disk_.Stat(std::string(cache_->records.path(a->ids[i])), &facts[i].identity);
    }
  };
  // Starting a thread can throw. Threads already started must stay joinable through ahead_, so the
  // exception is absorbed here.
  try {
    for (size_t t = 0; t < threads; ++t) a->threads.emplace_back(a->work);
  } catch (...) {
    // No more threads to be had: those there are do the work, or this one.
    if (a->threads.empty()) a->work();
  }
  ahead_ = std::move(ahead);
}

void Snapshot::AwaitLookAhead() {
  if (ahead_ == nullptr) return;
  // Moved out first, so ahead_ is null from here on and a further call returns at once.
  const std::unique_ptr<LookingAhead> ahead = std::move(ahead_);
  // What is not yet looked at is this thread's to share, not to wait for.
  ahead->work();
  // The facts may be read only after every join: an empty queue does not mean that the last chunks
  // are finished.
  for (std::thread& thread : ahead->threads) thread.join();
  if (Aborted()) {  // some were not looked at
    // No slot in recordedFacts_ points into this block yet, so it can be dropped whole, and
    // StatRecorded looks at these paths one by one if asked.
    factsByNumber_.resize(ahead->base);
    return;
  }
  recordedFacts_.resize(cache_->records.pathCount(), 0);
  // Publishes the facts in StatRecorded's numbering: with base 10, the first id gets slot 11,
  // which is read back as index 10.
  for (size_t i = 0; i < ahead->ids.size(); ++i)
    recordedFacts_[ahead->ids[i]] = static_cast<uint32_t>(ahead->base + i + 1);
  statCount_ += ahead->ids.size();
}

bool Snapshot::IsIncludable(const std::string& path) {
  os::FileIdentity identity;
  os::FileKind kind = Stat(path, &identity);
  return kind != os::FileKind::kMissing && kind != os::FileKind::kDirectory;
}

// With now_ at 10 s, both times must lie before 8 s. False without a cache, which lets KeptOrMade
// use cache_ after this check alone.
bool Snapshot::Settled(const os::FileIdentity& identity) const {
  return cache_ != nullptr && identity.modified < now_ - kRacyWindow &&
         identity.changed < now_ - kRacyWindow;
}

bool Snapshot::ReadWhole(const std::string& path, os::FileIdentity* identity,
                         const std::function<void(const char*, size_t)>& feed) {
  ++readCount_;
  bool cut = false;
  bool read = disk_.Read(path, identity, [&](const char* data, size_t size) {
    if (Aborted()) {
      cut = true;
      return false;
    }
    feed(data, size);
    return true;
  });
  // The cut is tracked apart, so a read stopped by an abort counts as failed whatever Read returns
  // for it. By then feed may have received part of the file, so the caller must discard what it
  // built.
  return read && !cut;
}

template <typename List, typename Make>
std::shared_ptr<const List> Snapshot::KeptOrMade(const std::string& path,
                                                 const os::FileIdentity& identity,
                                                 IdentityCache<List> DependencyCache::*kept,
                                                 Make make) {
  // Looks in the cache, then in its image, and calls make only when neither has a list for this
  // identity.
  if (cache_ != nullptr) {
    if (std::shared_ptr<const List> found = (cache_->*kept).Find(path, identity)) return found;
    if (std::shared_ptr<const List> stored = FromImage(cache_->image.get(), path, identity, kept))
      return stored;
  }
  os::FileIdentity read;
  std::shared_ptr<List> made = make(&read);
  // Stored under the identity that the read reported, not the one passed in, as the file may have
  // been replaced between the look and the read.
  if (made != nullptr && Settled(read)) {
    (cache_->*kept).Store(path, read, made, CostOf(path, *made));
    cache_->Changed();
  }
  return made;
}

std::shared_ptr<const DirectiveList> Snapshot::Directives(const std::string& path) {
  auto known = directives_.find(path);
  if (known != directives_.end()) return known->second;

  os::FileIdentity identity;
  std::shared_ptr<const DirectiveList> directives;
  // Anything but a regular file leaves the list null, and that null is remembered below, so a
  // failed file is not tried again in this snapshot.
  if (Stat(path, &identity) == os::FileKind::kRegular) {
    directives =
        KeptOrMade(path, identity, &DependencyCache::directives,
                   [&](os::FileIdentity* read) -> std::shared_ptr<DirectiveList> {
                     DirectiveScanner scanner;
                     auto feed = [&](const char* data, size_t size) { scanner.Feed(data, size); };
                     if (!ReadWhole(path, read, feed)) return nullptr;
                     // Finish must follow the last chunk, before the result is taken.
                     scanner.Finish();
                     return std::make_shared<DirectiveList>(std::move(scanner.result()));
                   });
  }
  directives_.emplace(path, directives);
  return directives;
}

std::shared_ptr<const PredefinedMacros> Snapshot::Predefined(
    const std::string& compiler, const std::vector<std::string>& options,
    const std::string& language, const std::string& toolDirectory) {
  // Without a query, a language or a gcc-like program name, the macros count as unknown and
  // nothing is run.
  if (query_ == nullptr || language.empty() || !IsGccLike(compiler)) return nullptr;
  std::string pathList;
  os::GetEnv(os::kPathVariable, &pathList);
  const std::string program = os::FindProgram(compiler, pathList, toolDirectory);
  os::FileIdentity identity;
  if (program.empty() ||
      Stat(JoinPath(toolDirectory, program), &identity) != os::FileKind::kRegular)
    return nullptr;
  // One compiler is one file as it is now: a compiler replaced by another
  // version is asked again.
  std::string key = program + '\0' + std::to_string(identity.device) + ':' +
                    std::to_string(identity.inode) + ':' + std::to_string(identity.size) + ':' +
                    std::to_string(identity.modified) + '\0' + language;
  // The zero bytes keep the parts apart: options "-a" "b" and the single option "-ab" give
  // different keys.
  for (const std::string& option : options) key += '\0' + option;
  auto known = predefined_.find(key);
  if (known != predefined_.end()) return known->second;
  if (cache_ != nullptr) {
    auto kept = cache_->predefined.find(key);
    // The kept value may be null, for a compiler that failed before; it is then not asked again.
    if (kept != cache_->predefined.end()) return predefined_[key] = kept->second;
    if (std::shared_ptr<const PredefinedMacros> stored = StoredPredefined(cache_->image.get(), key))
      return predefined_[key] = cache_->predefined[key] = stored;
  }
  std::string output;
  std::shared_ptr<PredefinedMacros> macros = std::make_shared<PredefinedMacros>();
  if (!query_->Ask(PredefinedQuery(compiler, options, language), toolDirectory, abort_, &output) ||
      !ParsePredefined(output, macros.get()))
    macros.reset();
  // A query cut short by an abort says nothing of the compiler.
  if (Aborted()) return nullptr;
  if (cache_ != nullptr) {
    cache_->predefined[key] = macros;
    // A failure does not mark the cache as changed, since it is not to be saved.
    if (macros != nullptr) cache_->Changed();
  }
  return predefined_[key] = macros;
}

// predefined must not be null. The map is keyed by address, and holding the list alongside its
// states keeps that address from being reused by another list.
const MacroStates& Snapshot::StatesOf(const std::shared_ptr<const PredefinedMacros>& predefined) {
  auto found = states_.find(predefined.get());
  if (found == states_.end())
    found = states_.emplace(predefined.get(), std::make_pair(predefined, ParseStates(*predefined)))
                .first;
  return found->second.second;
}

bool Snapshot::Unchanged(uint32_t id) {
  const BuildRecords& records = cache_->records;
  // Only for a snapshot with a cache. Verdicts are by input id, not path id: inputs naming one
  // path may expect different things of it.
  if (id >= unchanged_.size()) unchanged_.resize(records.inputCount(), 0);
  uint8_t& verdict = unchanged_[id];
  if (verdict == 0) {
    const RecordedInput input = records.input(id);
    os::FileIdentity now;
    const os::FileKind kind = StatRecorded(input.path, &now);
    const bool includable = kind != os::FileKind::kMissing && kind != os::FileKind::kDirectory;
    bool same;
    switch (input.kind) {
      case RecordedInput::kFile:
        // The current changed time is cleared so that it plays no part in the comparison with the
        // recorded identity.
        now.changed = 0;
        same = kind == os::FileKind::kRegular && now == input.identity;
        break;
      case RecordedInput::kAbsent:
        // An input recorded as absent still holds while nothing includable is there; a directory
        // of that name does not count.
        same = !includable;
        break;
      default:
        same = includable;
    }
    verdict = same ? 1 : 2;
  }
  return verdict == 1;
}

std::shared_ptr<const PathList> Snapshot::Prerequisites(const std::string& path, bool justWritten) {
  auto known = prerequisites_.find(path);
  if (known != prerequisites_.end() && !justWritten) return known->second;

  os::FileIdentity identity;
  os::FileKind kind;
  // Goes straight to the disk, because Stat would return the facts from before the compile. Those
  // older facts stay as they were for other callers.
  if (justWritten) {
    ++statCount_;
    kind = disk_.Stat(path, &identity);
  } else {
    kind = Stat(path, &identity);
  }
  std::shared_ptr<const PathList> prerequisites;
  if (kind == os::FileKind::kRegular) {
    prerequisites =
        KeptOrMade(path, identity, &DependencyCache::prerequisites,
                   [&](os::FileIdentity* read) -> std::shared_ptr<PathList> {
                     DependencyFileParser parser;
                     auto feed = [&](const char* data, size_t size) { parser.Feed(data, size); };
                     // Both the read and the parse must succeed; a file that fails Finish gives
                     // null rather than a partial list.
                     if (!ReadWhole(path, read, feed) || !parser.Finish()) return nullptr;
                     auto list = std::make_shared<PathList>(parser.prerequisites());
                     // One file, one name: "src/../lib/x.h" as the scan names it.
                     for (std::string& listed : *list) listed = NormalizePath(listed);
                     return list;
                   });
  }
  // Assigned rather than emplaced, so that a list read after a compile replaces the earlier one.
  prerequisites_[path] = prerequisites;
  return prerequisites;
}

void Snapshot::Report(const DependencyMessage& message) {
  std::string key =
      std::to_string(message.kind) + ":" + std::to_string(message.number) + ":" + message.file;
  if (!reported_.insert(std::move(key)).second) return;
  if (sink_) sink_(message);
}

void Snapshot::CheckClock(const std::string& path, os::FileTime time) {
  if (!Ahead(time)) return;
  // Times are in nanoseconds: 5000000000 ahead is reported as 5. The cap keeps a far-off time
  // within int32_t.
  Report({DependencyMessage::kFuture, path, "",
          static_cast<int32_t>(std::min<os::FileTime>((time - now_) / 1000000000, INT32_MAX))});
}

// Searches with equal keys share one graph. Nothing is erased from graphs_, so the reference holds
// as long as the snapshot does.
IncludeGraph& Snapshot::GraphFor(const IncludeSearch& search) {
  std::string key = search.Key();
  auto found = graphs_.find(key);
  if (found == graphs_.end())
    found =
        graphs_.emplace(key, std::unique_ptr<IncludeGraph>(new IncludeGraph(*this, search))).first;
  return *found->second;
}

}  // namespace orlix
