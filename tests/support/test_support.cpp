#include "tests/support/test_support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace orlix {
namespace test {

std::string QuotedToolPath() { return "\"" + ToolPath() + "\""; }

std::string ToolCommand(const std::string& arguments) { return QuotedToolPath() + " " + arguments; }

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

std::string NativePath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = std::filesystem::path::preferred_separator;
  }
  return path;
}

void WriteTimedFile(const TimedFile& file, int64_t base) {
  const std::string path = NativePath(file.path);
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir);
  WriteFile(path, file.contents);
  SetModificationTime(path, base + file.seconds, file.nanoseconds);
  // Its directories are as old as a tree made before its objects, so that
  // they say no header was made or removed since.
  if (dir.is_absolute()) return;
  for (std::filesystem::path d = dir; !d.empty(); d = d.parent_path())
    SetModificationTime(d.string(), base - 100, 0);
  SetModificationTime(".", base - 100, 0);
}

int MostAtOnce(const std::string& path) {
  // An end and a start of one moment count the end first: two tools that
  // only touch are not taken for two at once.
  std::vector<std::pair<long long, int>> stamps;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 1) stamps.emplace_back(std::stoll(line.substr(1)), line[0] == '+' ? 1 : -1);
  }
  std::sort(stamps.begin(), stamps.end());
  int running = 0, most = 0;
  for (const auto& stamp : stamps) most = std::max(most, running += stamp.second);
  return most;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string OutputOf(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& dir) {
  const std::string output = dir + program + ".printed";
  ChildProcess child(program, arguments, dir, output);
  child.Wait();
  return ReadFile(output);
}

bool AwaitFile(const std::string& path) {
  return Await([&] { return std::filesystem::exists(path); }, 10);
}

bool Await(const std::function<bool()>& done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string WithoutCarriageReturns(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

}  // namespace test
}  // namespace orlix
