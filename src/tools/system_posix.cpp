// The tools' few system calls, POSIX edition.
#include <cstdio>
#include <unistd.h>

#include "tools/files.h"
#include "tools/terminal.h"

namespace velt {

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

bool SyncToDisk(std::FILE* File) { return ::fsync(::fileno(File)) == 0; }

}  // namespace velt
