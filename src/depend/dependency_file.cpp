#include "depend/dependency_file.h"

#include <utility>

namespace orlix {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The characters that mean more than themselves somewhere in a rule.
bool IsSpecial(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\\':
    case '$':
    case ':':
    case '#':
    case '\0':
      return true;
    default:
      return false;
  }
}

}  // namespace

void DependencyFileParser::Feed(const char* data, size_t size) {
  // Whatever the bytes become, no name holds more of them than came.
  Keep(size);
  const char* const end = data + size;
  while (data < end && !malformed_) {
    // Names are mostly plain characters: taken a run at a time.
    if (backslashes_ == 0 && !dollar_ && !colon_ && !comment_ && !carriageReturn_) {
      const char* run = data;
      while (run < end && !IsSpecial(*run)) ++run;
      word_.append(data, static_cast<size_t>(run - data));
      data = run;
      if (data == end) break;
    }
    Take(*data++);
  }
}

void DependencyFileParser::Take(char c) {
  if (carriageReturn_) {
    carriageReturn_ = false;
    if (c != '\n') TakeCharacter('\r');
  }
  if (c == '\r') {
    carriageReturn_ = true;
    return;
  }
  TakeCharacter(c);
}

void DependencyFileParser::TakeCharacter(char c) {
  if (c == '\0') {
    malformed_ = true;
    return;
  }
  if (comment_) {
    if (c != '\n') return;
    comment_ = false;
  }
  if (colon_) {
    colon_ = false;
    if (IsSpace(c) || c == '\n') {
      // The targets end here; a second ":" would give a prerequisite
      // prerequisites of its own.
      if (afterColon_) {
        malformed_ = true;
        return;
      }
      EndWord();
      afterColon_ = true;
    } else {
      word_ += ':';  // part of a name, as in "C:\x.h"
    }
  }
  if (dollar_) {
    dollar_ = false;
    word_ += '$';
    if (c == '$') return;
  }
  if (c == '\\') {
    ++backslashes_;
    return;
  }
  if (backslashes_ > 0) {
    const size_t n = backslashes_;
    backslashes_ = 0;
    if (c == '\n' && n % 2 == 1) {
      word_.append(n - 1, '\\');
      EndWord();  // a continued line: the line end is a blank
      return;
    }
    if (IsSpace(c) || c == '#') {
      word_.append(n / 2, '\\');
      if (n % 2 == 1) {
        word_ += c;
        return;
      }
    } else {
      word_.append(n, '\\');
    }
  }
  if (IsSpace(c)) {
    EndWord();
  } else if (c == '\n') {
    EndWord();
    EndRule();
  } else if (c == '#') {
    EndWord();
    comment_ = true;
  } else if (c == '$') {
    dollar_ = true;
  } else if (c == ':') {
    colon_ = true;
  } else {
    word_ += c;
  }
}

void DependencyFileParser::Keep(size_t size) {
  kept_ += size;
  if (kept_ <= kMostKept) return;
  malformed_ = true;
  std::vector<std::string>().swap(prerequisites_);
  std::string().swap(word_);
}

void DependencyFileParser::EndWord() {
  if (word_.empty()) return;
  ruleHasWords_ = true;
  if (afterColon_) {
    // A name kept takes a string's room beside its letters, which were
    // counted as they came.
    Keep(sizeof(std::string));
    if (malformed_) return;
    prerequisites_.push_back(std::move(word_));
  }
  word_.clear();
}

void DependencyFileParser::EndRule() {
  if (ruleHasWords_ && !afterColon_) malformed_ = true;
  if (afterColon_) anyRule_ = true;
  ruleHasWords_ = false;
  afterColon_ = false;
}

bool DependencyFileParser::Finish() {
  if (malformed_) return false;
  Take('\n');
  return !malformed_ && anyRule_;
}

}  // namespace orlix
