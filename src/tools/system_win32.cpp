// The tools' few system calls, Win32 edition.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <io.h>
#include <windows.h>

#include "tools/files.h"
#include "tools/terminal.h"
#include "tools/tick_clock.h"

namespace velt {

// The system's 32-bit millisecond count since start-up; it wraps after
// about 49.7 days, and every user of it takes differences modulo 2^32.
uint32_t GetTicks() { return static_cast<uint32_t>(::GetTickCount()); }

bool IsTerminal(StdStream Stream) {
  DWORD which = STD_INPUT_HANDLE;
  switch (Stream) {
    case StdStream::In:
      which = STD_INPUT_HANDLE;
      break;
    case StdStream::Out:
      which = STD_OUTPUT_HANDLE;
      break;
    case StdStream::Err:
      which = STD_ERROR_HANDLE;
      break;
  }
  // A console answers GetConsoleMode; a file, a pipe or NUL does not.
  const HANDLE h = ::GetStdHandle(which);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode) != 0;
}

// A console's input handle is signalled by any of its events (a key
// released, the mouse, focus), not only by a line: a read is simply started.
bool WaitForInput(uint32_t) { return true; }

bool SyncToDisk(std::FILE* File) {
  const intptr_t h = ::_get_osfhandle(::_fileno(File));
  if (h == -1) return false;
  if (::FlushFileBuffers(reinterpret_cast<HANDLE>(h))) return true;
  errno = EIO;
  return false;
}

}  // namespace velt
