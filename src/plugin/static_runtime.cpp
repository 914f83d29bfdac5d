// Built only into a library that carries its C++ runtime inside it: what
// that runtime keeps for the life of the process is given back when the
// library is unloaded, since a host may load it again (an IDE reloads its
// plug-ins), and each load makes the runtime's own copy anew.
//
// The runtime's one such allocation is the pool it throws from when memory
// runs out (72 KB on x86-64); __freeres is the runtime's own way to free it,
// which memory checkers call at a process's exit.

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

struct RuntimeRelease {
  ~RuntimeRelease() { __gnu_cxx::__freeres(); }
};

// Made before every other object of the library, the runtime's included, so
// destroyed after them all: nothing of the library throws after it.
__attribute__((init_priority(101))) RuntimeRelease release;

}  // namespace
