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
#include "tools/locked_append.h"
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

bool TerminalMovesCursor() {
  // Windows 10 and later read the sequences once the mode is on; an older
  // console refuses the mode.
  constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!IsTerminal(StdStream::Out) || !::GetConsoleMode(h, &mode)) return false;
  return (mode & kVirtualTerminal) != 0 || ::SetConsoleMode(h, mode | kVirtualTerminal) != 0;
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

namespace {

std::wstring Wide(const std::string& Utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), out.data(), n);
  return out;
}

std::string SystemWords(DWORD Error) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, Error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : "error " + std::to_string(Error);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out;
}

}  // namespace

bool AppendLocked(const std::string& Path, const std::string& Text, std::string& Why) {
  const HANDLE h = ::CreateFileW(Wide(Path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Why = SystemWords(::GetLastError());
    return false;
  }
  // The whole file's range, locked exclusively: waits for another writer.
  OVERLAPPED whole{};
  bool ok = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
  if (!ok) Why = SystemWords(::GetLastError());
  LARGE_INTEGER end{};
  if (ok && !::SetFilePointerEx(h, LARGE_INTEGER{}, &end, FILE_END)) {
    Why = SystemWords(::GetLastError());
    ok = false;
  }
  // A line left unended (a writer that lost its power halfway) gets its
  // end first, so that this text begins a line of its own.
  std::string text = Text;
  if (ok && end.QuadPart > 0) {
    LARGE_INTEGER lastByte{};
    lastByte.QuadPart = end.QuadPart - 1;
    char last = '\n';
    DWORD got = 0;
    if (::SetFilePointerEx(h, lastByte, nullptr, FILE_BEGIN) && ::ReadFile(h, &last, 1, &got, nullptr) && got == 1 &&
        last != '\n')
      text = "\n" + Text;
    ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN);
  }
  size_t done = 0;
  while (ok && done < text.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) || n == 0) {
      Why = SystemWords(::GetLastError());
      ok = false;
      break;
    }
    done += n;
  }
  if (!ok && done > 0 && ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN)) ::SetEndOfFile(h);
  if (ok && !::FlushFileBuffers(h)) {
    Why = SystemWords(::GetLastError());
    ok = false;
  }
  OVERLAPPED unlock{};
  ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &unlock);
  ::CloseHandle(h);
  return ok;
}

std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = sizeof name;
  return ::GetComputerNameA(name, &n) ? std::string(name, n) : "";
}

}  // namespace velt
