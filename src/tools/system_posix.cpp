// The tools' few system calls, POSIX edition.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/console_events.h"
#include "tools/files.h"
#include "tools/host_system.h"
#include "tools/terminal.h"
#include "tools/tick_clock.h"

namespace velt {

uint32_t GetTicks() {
  using namespace std::chrono;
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
  return ready == 1 || (ready < 0 && errno != EINTR);
}

bool SyncToDisk(std::FILE* File) { return ::fsync(::fileno(File)) == 0; }

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

HostSystem ThisSystem() { return HostSystem::Posix; }

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, static_cast<size_t>(n)) : "";
}

// The stops arrive as signals here.
void CatchConsoleEvents(void (*)(ConsoleEvent)) {}

}  // namespace velt
