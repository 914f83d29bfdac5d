// The job slots orlixmake runs its tools in: its own (-j N, or one per
// processor), or those of the jobserver of a make that runs it, as MAKEFLAGS
// names it; and, when it is the top, the slots it offers its own tools in
// turn, as a jobserver of make's own form (a named pipe on POSIX, a named
// semaphore on Windows), so that a nested orlixmake or make takes part
// instead of running as many tools again. job_slots-posix.cpp and
// job_slots-win32.cpp make the jobserver.
#ifndef ORLIXMAKE_HOST_JOB_SLOTS_H_
#define ORLIXMAKE_HOST_JOB_SLOTS_H_

#include <cstdint>
#include <memory>
#include <string>

namespace orlix {

// What MAKEFLAGS, as make writes it, says of job slots.
struct MakeFlags {
  // What follows the last --jobserver-auth= (or make 4.3's older
  // --jobserver-fds=), or the last that names a pipe by its path: "R,W"
  // (descriptors of a pipe), "fifo:PATH" (make 4.4's named pipe); "" for
  // none.
  std::string auth;
  int jobs = 0;  // the N of -jN; 0 when there is none
};

MakeFlags ReadMakeFlags(const std::string& makeflags);

// MAKEFLAGS for tools that are to take slots from the jobserver auth
// ("fifo:PATH", or a semaphore's name), jobs slots in all: inherited with
// its -j and jobserver words replaced. A make too old to read a fifo's name
// finds descriptors that are never open, and runs as if alone.
std::string OfferedMakeFlags(const std::string& inherited, int jobs, const std::string& auth);

// Where orlixmake's slots come from.
struct SlotPlan {
  int jobs = 1;  // the most tools at once
  // The jobserver of the make that runs orlixmake, to take slots from; ""
  // when orlixmake is the top and offers its own.
  std::string inherited;
};

// The plan for -j jobsGiven (0: not given), under makeflags (null: not
// set), on processors processors. An explicit -j wins over an inherited
// jobserver, as it does for make; a jobserver's -jN bounds the tools too.
SlotPlan PlanSlots(int jobsGiven, const char* makeflags, int processors);

// The slots a top orlixmake offers its tools, holding a token for each slot
// that is free, beyond the one every process has without a token: on POSIX
// a named pipe in a directory of its own, on Windows a named semaphore.
class OfferedSlots {
 public:
  // Makes the jobserver, empty: on POSIX a named pipe in TMPDIR (or /tmp),
  // inside a new directory of its own where others could remove or rename
  // what it holds (writable by them, not sticky). Null, with error set,
  // when it cannot.
  static std::unique_ptr<OfferedSlots> Create(std::string* error);
  // Removes the pipe and the directory made for it; closes the semaphore.
  ~OfferedSlots();
  OfferedSlots(const OfferedSlots&) = delete;
  OfferedSlots& operator=(const OfferedSlots&) = delete;

  // What names it after --jobserver-auth=: "fifo:PATH", or the semaphore's
  // name.
  const std::string& auth() const { return auth_; }
  // Puts count tokens in; false when it takes fewer.
  bool Fill(int count);

 private:
  OfferedSlots(std::string directory, std::string path, std::string auth, intptr_t handle)
      : directory_(std::move(directory)),
        path_(std::move(path)),
        auth_(std::move(auth)),
        handle_(handle) {}

  std::string directory_;  // made for the pipe; "" for none, or a semaphore
  std::string path_;       // the pipe's; "" for a semaphore
  std::string auth_;
  // Held open for reading and writing, so that the tokens stay in the pipe
  // while no tool has it open; or the semaphore's handle.
  intptr_t handle_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_JOB_SLOTS_H_
