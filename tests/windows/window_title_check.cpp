// Starts a window program, waits for its main window (class TForm1, shown)
// and prints that window's title in UTF-8; then closes the window as its
// close box would and waits for the program to end.
//   window-title-check PROGRAM [SECONDS]   (default 60)
// Exit 0 when the window came and the program ended on closing it; 1 when
// no window came within the time (the program is ended), 2 when the program
// did not end on closing, 3 when the program did not start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK Visit(HWND Window, LPARAM Param) {
  auto* s = reinterpret_cast<Search*>(Param);
  DWORD owner = 0;
  GetWindowThreadProcessId(Window, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(Window, cls, 64);
  if (owner == s->process && IsWindowVisible(Window) && std::wstring(cls) == L"TForm1") {
    s->found = Window;
    return FALSE;
  }
  return TRUE;
}

std::string Utf8(const std::wstring& Text) {
  if (Text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window-title-check PROGRAM [SECONDS]\n");
    return 3;
  }
  const DWORD seconds = argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 60;
  std::string command = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
    std::fprintf(stderr, "window-title-check: %s does not start (error %lu)\n", argv[1], GetLastError());
    return 3;
  }
  Search s{process.dwProcessId, nullptr};
  const ULONGLONG end = GetTickCount64() + seconds * 1000ULL;
  while (!s.found && GetTickCount64() < end) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "window-title-check: %s ended without showing a TForm1 window\n", argv[1]);
      return 1;
    }
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  }
  if (!s.found) {
    std::fprintf(stderr, "window-title-check: no TForm1 window from %s within %lu s\n", argv[1], seconds);
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  wchar_t title[512] = {};
  GetWindowTextW(s.found, title, 512);
  std::printf("%s\n", Utf8(title).c_str());
  std::fflush(stdout);
  PostMessageW(s.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, seconds * 1000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "window-title-check: %s did not end when its window was closed\n", argv[1]);
    TerminateProcess(process.hProcess, 1);
    return 2;
  }
  return 0;
}
