/*
 * Takes make's tokens from a named semaphore and counts them in held, so that Give releases no
 * more than TryTake took and the destructor returns the rest.
 */
#include <windows.h>

#include "runner/job_server.h"

namespace orlix {

struct JobServer::Platform {
  HANDLE semaphore = nullptr;
  size_t held = 0;  // tokens taken

  ~Platform() {
    if (semaphore != nullptr) CloseHandle(semaphore);
  }
};

JobServer::JobServer(std::unique_ptr<Platform> platform) : platform_(std::move(platform)) {}

// platform_ is destroyed after this body, so the handle is still open for these releases.
JobServer::~JobServer() {
  while (platform_->held > 0) Give();
}

std::unique_ptr<JobServer> JobServer::Open(const std::string& auth) {
  if (auth.empty()) return nullptr;
  std::unique_ptr<Platform> p(new Platform);
  // Not inheritable: no tool gets the handle.
  p->semaphore = OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, auth.c_str());
  if (p->semaphore == nullptr) return nullptr;
  return std::unique_ptr<JobServer>(new JobServer(std::move(p)));
}

bool JobServer::TryTake() {
  // A zero timeout only looks, but success already lowers the semaphore's count and needs one
  // release later.
  if (WaitForSingleObject(platform_->semaphore, 0) != WAIT_OBJECT_0) return false;
  ++platform_->held;
  return true;
}

void JobServer::Give() {
  if (platform_->held == 0) return;
  --platform_->held;
  ReleaseSemaphore(platform_->semaphore, 1, nullptr);
}

intptr_t JobServer::WaitHandle() const { return reinterpret_cast<intptr_t>(platform_->semaphore); }

}  // namespace orlix
