#include <windows.h>

#include <climits>
#include <string>

#include "host/job_slots.h"
#include "host/windows_text.h"

namespace orlix {

std::unique_ptr<OfferedSlots> OfferedSlots::Create(std::string* error) {
  // make's own form on Windows: a semaphore that every process may open by
  // its name, which nobody else's begins with.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "orlixmake_slots_" + std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(GetTickCount() + attempt);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, LONG_MAX, name.c_str());
    if (semaphore == nullptr) {
      *error =
          "cannot make the job slots' semaphore " + name + ": " + SystemMessage(GetLastError());
      return nullptr;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return std::unique_ptr<OfferedSlots>(
          new OfferedSlots("", "", name, reinterpret_cast<intptr_t>(semaphore)));
    CloseHandle(semaphore);  // another's: its tokens are not ours to give
  }
  *error = "cannot make the job slots' semaphore: every name was taken";
  return nullptr;
}

OfferedSlots::~OfferedSlots() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool OfferedSlots::Fill(int count) {
  return count <= 0 || ReleaseSemaphore(reinterpret_cast<HANDLE>(handle_), count, nullptr) != 0;
}

}  // namespace orlix
