#include <windows.h>

#include <vector>

#include "host/library.h"
#include "host/windows_text.h"

namespace orlix {

namespace {

// The running program's path in wide characters, whatever its length.
std::wstring ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(2 * buffer.size());
  }
}

std::wstring DirectoryOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace

std::string ProgramDirectory() {
  const std::wstring dir = DirectoryOf(ProgramPath());
  std::string ansi;
  return ToAnsi(dir.data(), dir.size(), &ansi) ? ansi : std::string();
}

std::unique_ptr<Library> Library::Load(std::string* error) {
  // Only the DLL beside the program, by its full path, and what it needs
  // only from the system's own directory: never from the current directory
  // or Path, where anyone may have put a DLL of that name.
  const std::wstring path = DirectoryOf(ProgramPath()) + L"OrlixMake.dll";
  HMODULE handle = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::string shown;
  ToAnsi(path.data(), path.size(), &shown);
  if (handle == nullptr) {
    *error = "orlixmake: error: cannot load the OrlixMake library (tried " + shown + ": " +
             SystemMessage(GetLastError()) + ")";
    return nullptr;
  }
  auto entry = reinterpret_cast<OrlixMakeEntryFn>(
      reinterpret_cast<void*>(GetProcAddress(handle, "OrlixMakeEntry")));
  if (entry != nullptr) return std::unique_ptr<Library>(new Library(handle, entry));
  FreeLibrary(handle);
  *error = "orlixmake: error: cannot load the OrlixMake library (tried " + shown +
           " (no OrlixMakeEntry))";
  return nullptr;
}

Library::~Library() { FreeLibrary(static_cast<HMODULE>(handle_)); }

}  // namespace orlix
