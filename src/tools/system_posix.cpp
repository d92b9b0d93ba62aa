// The tools' few system calls, POSIX edition.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/console_events.h"
#include "tools/files.h"
#include "tools/host_system.h"
#include "tools/locked_append.h"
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

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool TerminalMovesCursor() {
  const char* term = std::getenv("TERM");
  return IsTerminal(StdStream::Out) && term != nullptr && *term != '\0' && std::string(term) != "dumb";
}

HostSystem ThisSystem() { return HostSystem::Posix; }

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, static_cast<size_t>(n)) : "";
}

// The stops arrive as signals here.
void CatchConsoleEvents(void (*)(ConsoleEvent)) {}

bool AppendLocked(const std::string& Path, const std::string& Text, std::string& Why) {
  const int fd = ::open(Path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Why = std::strerror(errno);
    return false;
  }
  // flock waits for another writer's lock; a signal cutting the wait short
  // only starts it again.
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  bool ok = locked == 0;
  if (!ok) Why = std::strerror(errno);
  struct stat before {};
  if (ok && ::fstat(fd, &before) != 0) {
    Why = std::strerror(errno);
    ok = false;
  }
  // A line left unended (a writer that lost its power halfway) gets its
  // end first, so that this text begins a line of its own.
  std::string text = Text;
  char last = '\n';
  if (ok && before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n') text = "\n" + Text;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Why = n < 0 ? std::strerror(errno) : "nothing could be written";
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!ok && done > 0 && ::ftruncate(fd, before.st_size) != 0) {
    // The part written stays: the reader skips it as a damaged line.
  }
  if (ok && ::fsync(fd) != 0) {
    Why = std::strerror(errno);
    ok = false;
  }
  ::close(fd);  // lets the lock go
  return ok;
}

std::string ComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace velt
