#include "host/job_slots.h"

#include <cstdlib>
#include <vector>

namespace orlix {

namespace {

// The words of MAKEFLAGS: separated by blanks, a backslash keeping the
// character after it in the word, as make writes them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    word += c == '\\' && i + 1 < text.size() ? text[++i] : c;
    inWord = true;
  }
  if (inWord) words.push_back(word);
  return words;
}

// A word with the blanks and backslashes in it escaped, as make reads it.
std::string Escaped(const std::string& word) {
  std::string escaped;
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool StartsWith(const std::string& word, const char* prefix, std::string* rest) {
  const std::string p = prefix;
  if (word.compare(0, p.size(), p) != 0) return false;
  *rest = word.substr(p.size());
  return true;
}

// The N of -jN (or of --jobs=N); 0 when the word is no such option or
// gives no number.
int JobsOf(const std::string& word) {
  std::string number;
  if (!StartsWith(word, "-j", &number) && !StartsWith(word, "--jobs=", &number)) return 0;
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  return end != number.c_str() && *end == '\0' && n > 0 && n <= 1000000 ? static_cast<int>(n) : 0;
}

// Whether word speaks of job slots: -j, --jobs, or a jobserver.
bool AboutSlots(const std::string& word) {
  std::string rest;
  return word == "-j" || JobsOf(word) > 0 || StartsWith(word, "--jobserver-auth=", &rest) ||
         StartsWith(word, "--jobserver-fds=", &rest) || StartsWith(word, "--jobs", &rest);
}

}  // namespace

MakeFlags ReadMakeFlags(const std::string& makeflags) {
  MakeFlags flags;
  for (const std::string& word : Words(makeflags)) {
    if (word == "--") break;  // the variables given on make's command line follow
    std::string auth;
    // A named pipe wins over descriptors named after it: those are what
    // orlixmake names for a make that cannot read a pipe's name.
    if ((StartsWith(word, "--jobserver-auth=", &auth) ||
         StartsWith(word, "--jobserver-fds=", &auth)) &&
        (flags.auth.compare(0, 5, "fifo:") != 0 || auth.compare(0, 5, "fifo:") == 0))
      flags.auth = auth;
    if (const int jobs = JobsOf(word)) flags.jobs = jobs;
  }
  return flags;
}

std::string OfferedMakeFlags(const std::string& inherited, int jobs, const std::string& auth) {
  const std::vector<std::string> words = Words(inherited);
  std::string flags;
  size_t w = 0;
  for (; w < words.size() && words[w] != "--"; ++w) {
    if (!AboutSlots(words[w])) flags += (flags.empty() ? "" : " ") + Escaped(words[w]);
  }
  // make writes its flags after a blank when no single-letter ones come
  // first; a make that reads them takes either. make 4.3 stops at a pipe's
  // name it cannot read, and takes the last jobserver named: descriptors
  // that no process has make it run as if alone, one job at a time.
  flags += " -j" + std::to_string(jobs) + " --jobserver-auth=" + Escaped(auth);
  if (auth.compare(0, 5, "fifo:") == 0) flags += " --jobserver-auth=-1,-1";
  for (; w < words.size(); ++w) flags += " " + Escaped(words[w]);
  return flags;
}

SlotPlan PlanSlots(int jobsGiven, const char* makeflags, int processors) {
  SlotPlan plan;
  plan.jobs = jobsGiven > 0 ? jobsGiven : (processors > 0 ? processors : 1);
  if (jobsGiven > 0 || makeflags == nullptr) return plan;
  const MakeFlags flags = ReadMakeFlags(makeflags);
  plan.inherited = flags.auth;
  if (!flags.auth.empty() && flags.jobs > 0) plan.jobs = flags.jobs;
  return plan;
}

}  // namespace orlix
