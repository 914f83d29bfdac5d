#include "host/placeholders.h"

namespace orlix {

std::string ShellQuote(const std::string& text) {
  const char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%";
  if (!text.empty() && text.find_first_not_of(kPlain) == std::string::npos) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ExpandPlaceholders(const std::string& command, const Placeholders& values) {
  std::string objects;
  for (const std::string& o : values.objects)
    objects += (objects.empty() ? "" : " ") + ShellQuote(o);
  const struct {
    const char* name;
    std::string value;
  } names[] = {
      {"$(Source)", ShellQuote(values.source)},
      {"$(Object)", ShellQuote(values.object)},
      {"$(Config)", ShellQuote(values.config)},
      {"$(ProjectDir)", ShellQuote(values.projectDir)},
      {"$(Objects)", objects},
  };
  std::string expanded;
  for (size_t i = 0; i < command.size();) {
    bool replaced = false;
    for (const auto& n : names) {
      if (command.compare(i, std::char_traits<char>::length(n.name), n.name) == 0) {
        expanded += n.value;
        i += std::char_traits<char>::length(n.name);
        replaced = true;
        break;
      }
    }
    if (!replaced) expanded += command[i++];
  }
  return expanded;
}

}  // namespace orlix
