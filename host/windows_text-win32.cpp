#include <windows.h>

#include "host/windows_text.h"

namespace orlix {

namespace {

// text with each insert of a system message (%1 to %99, with or without a
// !printf format!) replaced by subject.
std::string FilledIn(const std::string& text, const std::string& subject) {
  std::string filled;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto digit = [&text](size_t at) {
      return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    if (text[i] != '%' || !digit(i + 1) || text[i + 1] == '0') {
      filled += text[i];
      continue;
    }
    i += digit(i + 2) ? 2 : 1;
    if (i + 1 < text.size() && text[i + 1] == '!') {
      const size_t end = text.find('!', i + 2);
      if (end != std::string::npos) i = end;
    }
    filled += subject;
  }
  return filled;
}

}  // namespace

std::string SystemMessage(unsigned long error, const std::string& subject) {
  // The inserts are filled here: FormatMessage reads as many arguments as
  // the message names, and a message may name more than the one given.
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr
                            ? FilledIn(std::string(text, n), subject.empty() ? "the file" : subject)
                            : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

std::wstring Widen(const std::string& ansi) {
  if (ansi.empty()) return std::wstring();
  const int size = static_cast<int>(ansi.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, &wide[0], n);
  return wide;
}

bool ToAnsi(const wchar_t* wide, size_t size, std::string* ansi) {
  ansi->clear();
  if (size == 0) return true;
  const int length = static_cast<int>(size);
  // No best fit: a name the code page cannot write must not become another
  // name ("é" as "e").
  // name ("é" as "e"). A system whose ANSI code page is UTF-8 writes every
  // character, and refuses to be asked.
  BOOL lost = FALSE;
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* seen = utf8 ? nullptr : &lost;
  const int n = WideCharToMultiByte(CP_ACP, flags, wide, length, nullptr, 0, nullptr, seen);
  if (n <= 0 || lost) return false;
  ansi->resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, flags, wide, length, &(*ansi)[0], n, nullptr, seen);
  return !lost;
}

}  // namespace orlix
