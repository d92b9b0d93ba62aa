// The tools' few system calls, POSIX edition.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "tools/files.h"
#include "tools/terminal.h"
#include "tools/tick_clock.h"

namespace velt {

uint32_t GetTicks() {
  using namespace std::chrono;
  // steady_clock ignores changes to the system time. Only differences modulo 2^32 are meaningful:
  // from 0xFFFFFFF0 to 0x10 is 32 ms.
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));  // wraps, as the tick count does
}

bool IsTerminal(StdStream Stream) {
  switch (Stream) {
    case StdStream::In:
      return ::isatty(STDIN_FILENO) != 0;
    case StdStream::Out:
      return ::isatty(STDOUT_FILENO) != 0;
    case StdStream::Err:
      return ::isatty(STDERR_FILENO) != 0;
  }
  return false;
}

bool WaitForInput(uint32_t TimeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(TimeoutMs));
  // An interrupted poll counts as no input, so the wait can end early; other errors count as
  // ready.
  return ready == 1 || (ready < 0 && errno != EINTR);
}

// fsync does not see bytes still in the stdio buffer, so callers flush first, as
// WriteFileAtomically does.
bool SyncToDisk(std::FILE* File) { return ::fsync(::fileno(File)) == 0; }

}  // namespace velt
