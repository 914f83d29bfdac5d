#include "host/layout_cache.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boundary/host_string.h"
#include "boundary/project_node.h"
#include "host/hash64.h"
#include "host/host_files.h"
#include "host/own_file.h"
#include "host/path_names.h"

namespace orlix {

namespace {

// Numbers of 8 bytes in the writer's byte order (a layout is read only by
// the orlixmake that wrote it: its key names the version and the file),
// texts as their length and their bytes.
class Writer {
 public:
  void Number(uint64_t n) { bytes_.append(reinterpret_cast<const char*>(&n), sizeof n); }
  void Text(std::string_view text) {
    Number(text.size());
    bytes_.append(text);
  }
  void Texts(const std::vector<std::string>& texts) {
    Number(texts.size());
    for (const std::string& t : texts) Text(t);
  }
  void Identity(const os::FileIdentity& id) {
    for (uint64_t n : {id.device, id.inode, id.size, static_cast<uint64_t>(id.modified),
                       static_cast<uint64_t>(id.changed)})
      Number(n);
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what Writer wrote; once anything is out of range every later read
// gives nothing and ok() is false, so that a reader reads straight through
// and asks once at the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  uint64_t Number() {
    uint64_t n = 0;
    if (failed_ || bytes_.size() - at_ < sizeof n) return Fail();
    std::memcpy(&n, bytes_.data() + at_, sizeof n);
    at_ += sizeof n;
    return n;
  }
  std::string Text() { return std::string(View()); }
  // The next text where it lies in the bytes.
  std::string_view View() {
    const uint64_t length = Number();
    if (failed_ || length > bytes_.size() - at_) return Fail(), std::string_view();
    const std::string_view text = bytes_.substr(at_, static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return text;
  }
  // A count of items that take at least least bytes each: never more than
  // what is left could hold, so that no claimed count reserves memory.
  size_t Count(size_t least) {
    const uint64_t n = Number();
    if (failed_ || n > (bytes_.size() - at_) / least) return Fail();
    return static_cast<size_t>(n);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts(Count(8));
    for (std::string& t : texts) t = Text();
    return texts;
  }
  os::FileIdentity Identity() {
    os::FileIdentity id;
    id.device = Number();
    id.inode = Number();
    id.size = Number();
    id.modified = static_cast<os::FileTime>(Number());
    id.changed = static_cast<os::FileTime>(Number());
    return id;
  }
  // What is left to read.
  std::string_view rest() const { return bytes_.substr(at_); }
  bool ok() const { return !failed_ && at_ == bytes_.size(); }
  bool failed() const { return failed_; }

 private:
  uint64_t Fail() {
    failed_ = true;
    return 0;
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

std::string_view TextOf(const HostString& s) { return {ReadText(s), s.length}; }

// The document in document order: each element's name, its attributes and
// how many children follow; *numbers gets each record's place in it.
void WriteDocument(const ProjectNode* root, Writer* w,
                   std::unordered_map<const ProjectNode*, uint64_t>* numbers) {
  std::vector<const ProjectNode*> pending{root};
  while (!pending.empty()) {
    const ProjectNode* node = pending.back();
    pending.pop_back();
    numbers->emplace(node, numbers->size());
    w->Text(TextOf(node->name));
    uint64_t attributes = 0;
    for (const AttributeRecord* a = node->attributes.next; a != &node->attributes; a = a->next)
      ++attributes;
    w->Number(attributes);
    for (const AttributeRecord* a = node->attributes.next; a != &node->attributes; a = a->next) {
      w->Text(TextOf(a->name));
      w->Text(TextOf(a->value));
    }
    const size_t first = pending.size();
    for (const ProjectNode* c = FirstChild(node); c != nullptr; c = NextSibling(c))
      pending.push_back(c);
    w->Number(pending.size() - first);
    std::reverse(pending.begin() + static_cast<ptrdiff_t>(first), pending.end());
  }
}

// One element of what WriteDocument wrote, laid out below parent: the
// record, and how many children follow it.
std::pair<ProjectNode*, size_t> ReadElement(Reader* r, ProjectNode* parent, Document* doc) {
  ProjectNode* node = doc->Add(parent, r->View());
  for (size_t n = r->Count(16); n > 0 && !r->failed(); --n) {
    const std::string_view name = r->View();
    doc->SetAttribute(node, name, r->View());
  }
  return {node, r->Count(24)};
}

// The document WriteDocument wrote, each record in *nodes at its place.
void ReadDocument(Reader* r, Document* doc, std::vector<ProjectNode*>* nodes) {
  std::vector<std::pair<ProjectNode*, size_t>> open{ReadElement(r, nullptr, doc)};
  nodes->push_back(open.back().first);
  while (!open.empty() && !r->failed()) {
    if (open.back().second == 0) {
      open.pop_back();
      continue;
    }
    --open.back().second;
    open.push_back(ReadElement(r, open.back().first, doc));
    nodes->push_back(open.back().first);
  }
}

void WriteSettings(const ProjectSettings& s, Writer* w) {
  w->Text(s.buildDir);
  w->Number(s.steps.size());
  for (const auto& [configuration, steps] : s.steps) {
    w->Text(configuration);
    w->Number(steps.size());
    for (const StepSpec& step : steps) {
      w->Text(step.command);
      w->Texts(step.inputs);
      w->Texts(step.outputs);
      w->Text(step.where);
    }
  }
  w->Number(s.values.size());
  for (const auto& [configuration, values] : s.values) {
    w->Text(configuration);
    w->Number(values.size());
    for (const auto& [name, value] : values) {
      w->Text(name);
      w->Text(value);
    }
  }
  w->Number(s.uses.size());
  for (const auto& [configuration, uses] : s.uses) {
    w->Text(configuration);
    for (const auto* texts : {&uses.parameters, &uses.files}) {
      w->Number(texts->size());
      for (const auto& [name, list] : *texts) {
        w->Text(name);
        w->Texts(list);
      }
    }
  }
  w->Texts(s.unsetEnvironment);
  w->Texts(s.emptyPatterns);
  w->Text(s.digest);
  w->Number(s.environmentRead.size());
  for (const EnvironmentRead& e : s.environmentRead) {
    w->Text(e.name);
    w->Number(e.set);
    w->Text(e.value);
  }
  w->Number(s.directoriesRead.size());
  for (const DirectoryRead& d : s.directoriesRead) {
    w->Text(d.path);
    w->Identity(d.identity);
  }
}

void ReadSettings(Reader* r, ProjectSettings* s) {
  s->buildDir = r->Text();
  for (size_t n = r->Count(16); n > 0 && !r->failed(); --n) {
    std::vector<StepSpec>& steps = s->steps[r->Text()];
    steps.resize(r->Count(32));
    for (StepSpec& step : steps) {
      step.command = r->Text();
      step.inputs = r->Texts();
      step.outputs = r->Texts();
      step.where = r->Text();
    }
  }
  for (size_t n = r->Count(16); n > 0 && !r->failed(); --n) {
    std::map<std::string, std::string>& values = s->values[r->Text()];
    for (size_t v = r->Count(16); v > 0 && !r->failed(); --v) {
      std::string name = r->Text();
      values[name] = r->Text();
    }
  }
  for (size_t n = r->Count(24); n > 0 && !r->failed(); --n) {
    VariableUses& uses = s->uses[r->Text()];
    for (auto* texts : {&uses.parameters, &uses.files}) {
      for (size_t t = r->Count(16); t > 0 && !r->failed(); --t) {
        std::string name = r->Text();
        (*texts)[name] = r->Texts();
      }
    }
  }
  s->unsetEnvironment = r->Texts();
  s->emptyPatterns = r->Texts();
  s->digest = r->Text();
  s->environmentRead.resize(r->Count(24));
  for (EnvironmentRead& e : s->environmentRead) {
    e.name = r->Text();
    e.set = r->Number() != 0;
    e.value = r->Text();
  }
  s->directoriesRead.resize(r->Count(48));
  for (DirectoryRead& d : s->directoriesRead) {
    d.path = r->Text();
    d.identity = r->Identity();
  }
}

void WriteFiles(const ProjectFile& project,
                const std::unordered_map<const ProjectNode*, uint64_t>& numbers, Writer* w) {
  w->Number(project.files.size());
  for (const SourceFile& f : project.files) {
    w->Number(numbers.at(f.node));
    w->Number(static_cast<uint32_t>(f.type));
    w->Text(f.source);
    w->Text(f.output);
    w->Number(f.made.from);
    w->Number(f.made.hash);
  }
}

void ReadFiles(Reader* r, const std::vector<ProjectNode*>& nodes, ProjectFile* project) {
  project->files.resize(r->Count(48));
  for (SourceFile& f : project->files) {
    const uint64_t number = r->Number();
    f.node = number < nodes.size() ? nodes[number] : (r->Count(SIZE_MAX), nullptr);
    f.type = static_cast<int32_t>(r->Number());
    f.source = r->Text();
    f.output = r->Text();
    f.made.from = r->Number();
    f.made.hash = r->Number();
  }
}

// The most that the layout of a project file of size bytes could be: its
// document a few times the file (each name and value with a length of 8
// bytes beside it), and room for the Files that patterns find, a few
// hundred bytes each, for far more than any project has. A larger file is
// no layout of it, and is never read past its first line.
uint64_t LayoutBound(uint64_t size) { return (uint64_t{64} << 20) + 16 * size; }

// The project file at path named absolutely, as a layout's key names it.
bool AbsoluteProjectPath(const std::string& path, std::string* absolute) {
  std::string directory;
  if (!DirectoryOfFile(path, &directory)) return false;
  const size_t slash = path.find_last_of("/\\");
  *absolute = directory + path.substr(slash == std::string::npos ? 0 : slash + 1);
  return true;
}

}  // namespace

std::string LayoutKey(const std::string& projectPath, const os::FileIdentity& identity,
                      const RunSettings& run) {
  Writer w;
  w.Text(ORLIXMAKE_VERSION);
  w.Text(projectPath);
  w.Identity(identity);
  w.Number(run.overrides.size());
  for (const auto& [name, value] : run.overrides) {
    w.Text(name);
    w.Text(value);
  }
  w.Text(run.buildDir);
  return std::move(w.bytes());
}

std::string FormatLayout(const std::string& key, const ProjectFile& project) {
  Writer w;
  w.Text(key);
  // A sum over what follows it, so that a layout changed by anything but
  // orlixmake (which only ever renames a whole new one over it) is no layout.
  const size_t sumAt = w.bytes().size();
  w.Number(0);
  w.Text(project.path);
  w.Text(project.directory);
  std::unordered_map<const ProjectNode*, uint64_t> numbers;
  WriteDocument(project.document.root(), &w, &numbers);
  const Toolchain& t = project.toolchain;
  for (const std::string* tool :
       {&t.compiler, &t.altCompiler, &t.assembler, &t.linker, &t.launcher})
    w.Text(*tool);
  w.Number(t.dependencyFiles);
  w.Texts(project.configurations);
  WriteFiles(project, numbers, &w);
  WriteSettings(project.settings, &w);
  w.Number(project.warnings.size());
  for (const Problem& p : project.warnings) {
    w.Text(p.where);
    w.Text(p.message);
    w.Number(p.error);
  }
  w.Identity(project.read.identity);
  w.Number(static_cast<uint64_t>(project.read.readAt));
  std::string& bytes = w.bytes();
  const uint64_t sum = Hash64(std::string_view(bytes).substr(sumAt + sizeof sum));
  std::memcpy(&bytes[sumAt], &sum, sizeof sum);
  return std::move(bytes);
}

bool LayoutReadChanged(const ProjectSettings& settings, const Variables::Environment& environment) {
  for (const EnvironmentRead& e : settings.environmentRead) {
    std::string value;
    const bool set = environment ? environment(e.name, &value) : os::GetEnv(e.name.c_str(), &value);
    if (set != e.set || (set && value != e.value)) return true;
  }
  for (const DirectoryRead& d : settings.directoriesRead) {
    os::FileIdentity now;
    os::StatPath(d.path, &now);
    if (now != d.identity) return true;
  }
  return false;
}

bool ReadLayout(std::string_view bytes, const std::string& key,
                const Variables::Environment& environment, ProjectFile* project) {
  Reader r(bytes);
  if (r.Text() != key || r.failed()) return false;
  const uint64_t sum = r.Number();
  if (r.failed() || Hash64(r.rest()) != sum) return false;
  project->path = r.Text();
  project->directory = r.Text();
  std::vector<ProjectNode*> nodes;
  ReadDocument(&r, &project->document, &nodes);
  Toolchain& t = project->toolchain;
  for (std::string* tool : {&t.compiler, &t.altCompiler, &t.assembler, &t.linker, &t.launcher})
    *tool = r.Text();
  t.dependencyFiles = r.Number() != 0;
  project->configurations = r.Texts();
  ReadFiles(&r, nodes, project);
  ReadSettings(&r, &project->settings);
  project->warnings.resize(r.Count(24));
  for (Problem& p : project->warnings) {
    p.where = r.Text();
    p.message = r.Text();
    p.error = r.Number() != 0;
  }
  project->read.identity = r.Identity();
  project->read.readAt = static_cast<os::FileTime>(r.Number());
  project->read.steady = true;
  return r.ok() && !LayoutReadChanged(project->settings, environment);
}

bool LoadKeptLayout(const std::string& path, const RunSettings& run, ProjectFile* project) {
  std::string absolute;
  os::FileIdentity identity;
  if (!AbsoluteProjectPath(path, &absolute) ||
      os::StatPath(absolute, &identity) != os::FileKind::kRegular)
    return false;
  // Read whole, and let go of once laid out: a layout is read once,
  // straight through (a few kilobytes mostly, which a read copies in less
  // time than a mapping takes to be made and unmade).
  OwnFile kept;
  if (kept.Open(LayoutFileOf(absolute, run.buildDir), kLayoutFormat, LayoutBound(identity.size),
                false) != OwnState::kOurs)
    return false;
  if (!ReadLayout(kept.body(), LayoutKey(absolute, identity, run), run.environment, project))
    return false;
  // Named as this run names it, in its messages and its paths.
  project->path = path;
  project->run = run;
  return true;
}

namespace {

// The project file's absolute path, named from its directory: the run may
// have left the one it was named from.
std::string AbsolutePathOf(const ProjectFile& project) {
  const size_t slash = project.path.find_last_of("/\\");
  return project.directory + project.path.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

void KeepLayout(const ProjectFile& project) {
  const ProjectFileRead& read = project.read;
  if (!read.steady || CouldChangeUnseen(read.identity, read.readAt)) return;
  const std::string absolute = AbsolutePathOf(project);
  const RunSettings& run = project.run;
  const std::string file = LayoutFileOf(absolute, run.buildDir);
  const std::string layout = FormatLayout(LayoutKey(absolute, read.identity, run), project);
  // One that no run would read is not written.
  if (OwnHeaderSize(kLayoutFormat) + layout.size() > LayoutBound(read.identity.size)) return;
  std::error_code ignored;
  std::filesystem::create_directory(std::filesystem::path(file).parent_path(), ignored);
  std::string error;
  ReplaceOwnFile(file, kLayoutFormat, layout, &error, Durability::kRemade);
}

void ForgetLayout(const ProjectFile& project) {
  const std::string file = LayoutFileOf(AbsolutePathOf(project), project.run.buildDir);
  if (file.empty() || !RemoveOwnFile(file, kLayoutFormat)) return;
  // Only when empty: the directory may hold the layouts of other projects.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(file).parent_path(), ignored);
}

}  // namespace orlix
