// The tools' few system calls, Win32 edition.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <io.h>
#include <string>
#include <windows.h>

#include "tools/console_events.h"
#include "tools/files.h"
#include "tools/host_system.h"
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

// The console wraps at its buffer's width and shows its window's.
int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return std::max(0, std::min<int>(info.dwSize.X, info.srWindow.Right - info.srWindow.Left + 1));
}

HostSystem ThisSystem() { return HostSystem::Windows; }

std::string ProgramPath() {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0) return "";
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    wide.resize(wide.size() * 2);  // cut short: a longer path
  }
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
  std::string path(static_cast<size_t>(std::max(bytes, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), path.data(), bytes, nullptr, nullptr);
  return path;
}

namespace {

void (*gConsoleStop)(ConsoleEvent) = nullptr;
// Set by nobody: a close's handler waits on it until the process ends.
HANDLE gProcessEnds = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD Type) {
  ConsoleEvent event = ConsoleEvent::CtrlC;
  switch (Type) {
    case CTRL_C_EVENT:
      event = ConsoleEvent::CtrlC;
      break;
    case CTRL_BREAK_EVENT:
      event = ConsoleEvent::CtrlBreak;
      break;
    case CTRL_CLOSE_EVENT:
      event = ConsoleEvent::Close;
      break;
    case CTRL_LOGOFF_EVENT:
      event = ConsoleEvent::Logoff;
      break;
    case CTRL_SHUTDOWN_EVENT:
      event = ConsoleEvent::Shutdown;
      break;
    default:
      return FALSE;
  }
  if (gConsoleStop) gConsoleStop(event);
  // The system ends the process as soon as this returns: the main thread's
  // exit, once it has written its last words, ends this wait with it.
  if (event != ConsoleEvent::CtrlC && event != ConsoleEvent::CtrlBreak)
    ::WaitForSingleObject(gProcessEnds, kConsoleCloseGraceMs);
  return TRUE;
}

}  // namespace

void CatchConsoleEvents(void (*Stop)(ConsoleEvent)) {
  gConsoleStop = Stop;
  if (!gProcessEnds) gProcessEnds = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool SyncToDisk(std::FILE* File) {
  const intptr_t h = ::_get_osfhandle(::_fileno(File));
  if (h == -1) return false;
  if (::FlushFileBuffers(reinterpret_cast<HANDLE>(h))) return true;
  errno = EIO;
  return false;
}

}  // namespace velt
