/*
 * Replaces the $(NAME)s of a text with values from the project, from one run or from the
 * environment. Expand starts an empty chain for ExpandIn, which has ExpandNames call Fill for the
 * names it meets; Fill passes project text to FillText, and that goes back into ExpandIn for the
 * names inside. The chain holds the names being expanded and so shows a cycle. Finished project
 * texts stay in expanded_, so whatever changes values_ has to clear it.
 */
#include "host/variables.h"

#include <algorithm>
#include <utility>

#include "host/command_text.h"
#include "host/project_check.h"
#include "platform/os.h"

namespace orlix {

namespace {

const char kEnvironment[] = "env:";

// Plain ASCII ranges, so the answer depends neither on the locale nor on the sign of char.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Begins where last first stands in chain, which leaves out the names that only led to the cycle:
// A, B, C with last B gives "B -> C -> B".
std::string Chain(const std::vector<std::string>& chain, const std::string& last) {
  std::string text;
  for (auto at = std::find(chain.begin(), chain.end(), last); at != chain.end(); ++at)
    text += *at + " -> ";
  return text + last;
}

}  // namespace

Variables::Variables()
    : Variables([](const std::string& name, std::string* value) {
        return os::GetEnv(name.c_str(), value);
      }) {}

Variables::Variables(Environment environment) : environment_(std::move(environment)) {}

bool Variables::IsReserved(const std::string& name) {
  return Placeholders::IsKnown(name) || name == "CParam" || name == "AsmParam" ||
         name == "BuildDir";
}

void Variables::Define(const std::string& name, const std::string& text) {
  // A name not seen before gets a new entry of kind kText, so a first definition passes the test
  // below.
  Value& value = values_[name];
  if (value.kind != Kind::kText) return;  // this run's value wins
  value.text = text;
  // The whole cache goes, since the expansion kept for another name may hold this one's old value.
  expanded_.clear();
}

void Variables::Override(const std::string& name, const std::string& value) {
  values_[name] = Value{value, Kind::kWords};
  expanded_.clear();
}

void Variables::Fix(const std::string& name, const std::string& value) {
  values_[name] = Value{value, Kind::kWord};
  expanded_.clear();
}

std::vector<std::string> Variables::Names() const {
  std::vector<std::string> names;
  for (const auto& v : values_) names.push_back(v.first);
  return names;
}

bool Variables::Expand(const std::string& text, std::string* expanded, std::string* error,
                       std::set<std::string>* used) const {
  std::vector<std::string> chain;
  return ExpandIn(text, &chain, expanded, error, used);
}

bool Variables::ExpandIn(const std::string& text, std::vector<std::string>* chain,
                         std::string* expanded, std::string* error,
                         std::set<std::string>* used) const {
  auto fill = [&](const std::string& name, Quoting quoting, std::string* out, std::string* why) {
    return Fill(name, quoting, chain, out, why, used);
  };
  if (!ExpandNames(text, fill, expanded, error)) return false;
  // One byte doubled at each level is exactly 16 MiB after 24 levels and still passes; the 25th
  // level is refused, here or already in FillText.
  if (expanded->size() <= kMaxExpansion) return true;
  *error = "the text expands to more than " + std::to_string(kMaxExpansion >> 20) + " MiB";
  return false;
}

bool Variables::ReadEnvironment(const std::string& name, std::string* value) const {
  if (environment_(name, value)) return true;
  if (std::find(unset_.begin(), unset_.end(), name) == unset_.end()) unset_.push_back(name);
  value->clear();
  return false;
}

bool Variables::Fill(const std::string& name, Quoting quoting, std::vector<std::string>* chain,
                     std::string* out, std::string* error, std::set<std::string>* used) const {
  std::vector<std::string> words;  // each a word of its own where it stands
  std::string given;                // the text they are split from
  auto value = values_.find(name);
  if (name.compare(0, 4, kEnvironment) == 0) {
    // The result is not looked at: an unset variable counts as an empty one. Names from the
    // environment do not go into used.
    ReadEnvironment(name.substr(4), &given);
    words = SplitShellWords(given);
  } else if (value == values_.end()) {
    // Reached only without a value: a BuildDir given through Fix is expanded like a variable, any
    // other stands as $(BuildDir).
    if (IsReserved(name)) {
      // Filled in when the command is made, for each File.
      out->append("$(" + name + ")");
      return true;
    }
    std::vector<std::string> known = Names();
    known.insert(known.end(), Placeholders::Known().begin(), Placeholders::Known().end());
    std::string nearest = Nearest(name, known);
    *error = "unknown variable $(" + name + ")" +
             (nearest.empty() ? "" : "; did you mean $(" + nearest + ")?");
    return false;
  } else {
    if (used != nullptr) used->insert(name);
    if (value->second.kind == Kind::kText) return FillText(name, chain, out, error, used);
    if (value->second.kind == Kind::kWords) {
      given = value->second.text;
      words = SplitShellWords(given);
    }
    // Not split at blanks: "out dir" stays one word.
    if (value->second.kind == Kind::kWord) words = {value->second.text};
  }
  // A quote left open runs to the end of the value for one reader of a
  // command and is refused by another (the shell): a value is the same
  // words for a compiler and for a step only while its quotes close.
  if (!QuotesClose(given)) {
    *error = "$(" + name + ") holds a quote that it does not close (" + given + ")";
    return false;
  }
  for (size_t w = 0; w < words.size(); ++w) {
    if (w > 0) *out += ' ';
    std::string cannot;
    if (!AppendQuoted(words[w], quoting, out, &cannot)) {
      *error = "$(" + name + ") holds " + cannot;
      return false;
    }
  }
  return true;
}

bool Variables::FillText(const std::string& name, std::vector<std::string>* chain, std::string* out,
                         std::string* error, std::set<std::string>* used) const {
  // An expansion is kept only when complete, so a name found here is not part of a cycle still
  // open.
  auto known = expanded_.find(name);
  if (known == expanded_.end()) {
    if (std::find(chain->begin(), chain->end(), name) != chain->end()) {
      *error = "the variable " + name + " refers to itself: " + Chain(*chain, name);
      return false;
    }
    chain->push_back(name);
    // The names taken in are gathered apart from the caller's used and kept with the text, so that
    // a later use answered from expanded_ reports them too.
    Expansion expansion;
    if (!ExpandIn(values_.at(name).text, chain, &expansion.text, error, &expansion.used))
      return false;
    // Without this a finished name would show up in a later cycle's message: with A as $(B)$(C)
    // and C as $(A), it would read "A -> B -> C -> A".
    chain->pop_back();
    known = expanded_.emplace(name, std::move(expansion)).first;
  }
  if (out->size() + known->second.text.size() > kMaxExpansion) {
    *error = "$(" + name + ") expands to more than " + std::to_string(kMaxExpansion >> 20) + " MiB";
    return false;
  }
  if (used != nullptr) used->insert(known->second.used.begin(), known->second.used.end());
  out->append(known->second.text);
  return true;
}

bool ParseAssignment(const std::string& text, std::string* name, std::string* value) {
  // The first "=" splits, so "A=b=c" gives A the value "b=c", and "A=" an empty one.
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  const std::string n = text.substr(0, equals);
  // n is not empty here, as an "=" in first place was refused above, so n[0] can be read. "2X=1"
  // and "-j=4" are no assignments.
  if (!std::all_of(n.begin(), n.end(), IsNameChar) || (n[0] >= '0' && n[0] <= '9')) return false;
  *name = n;
  *value = text.substr(equals + 1);
  return true;
}

}  // namespace orlix
