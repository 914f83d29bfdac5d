#include "depend/dependency_file.h"

namespace orlix {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void DependencyFileParser::Feed(const char* data, size_t size) {
  for (size_t i = 0; i < size && !malformed_; ++i) Take(data[i]);
}

void DependencyFileParser::Take(char c) {
  if (c == '\r') return;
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

void DependencyFileParser::EndWord() {
  if (word_.empty()) return;
  ruleHasWords_ = true;
  if (afterColon_) prerequisites_.push_back(word_);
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
