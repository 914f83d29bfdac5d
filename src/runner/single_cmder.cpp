#include "runner/single_cmder.h"

#include <cstring>

namespace orlix {

char CSingleCmder::readBuffer_[4096];

void CSingleCmder::OnError(const char*) {}

void CSingleCmder::GetResult(uint32_t* processId, uint32_t* exitCode) {
  *processId = processId_;
  *exitCode = exitCode_;
}

void CSingleCmder::AppendOutput(const char* data, size_t size) {
  const char* end = data + size;
  while (data < end) {
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', end - data));
    if (nul == nullptr) {
      output_.append(data, end);
      return;
    }
    output_.append(data, nul);
    data = nul + 1;
  }
}

void CSingleCmder::FailStart(uint32_t error) {
  processId_ = 0;
  // A failed start must never look like a tool that succeeded.
  exitCode_ = error != 0 ? error : 1;
}

}  // namespace orlix
