/*
 * Goes from the system's text to UTF-8 by way of UTF-16.
 */
#include <windows.h>

#include "host/utf8_text.h"
#include "host/windows_text.h"

namespace orlix {

bool SystemTextAsUtf8(const std::string& text, std::string* utf8) {
  utf8->clear();
  if (text.empty()) return true;
  const std::wstring wide = Widen(text);
  // Empty text has returned already, so an empty result here means Widen failed.
  if (wide.empty()) return false;
  const int size = static_cast<int>(wide.size());
  // This call only measures; given an explicit size, it counts no terminator.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  utf8->resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &(*utf8)[0], n, nullptr, nullptr);
  return true;
}

}  // namespace orlix
