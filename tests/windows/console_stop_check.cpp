// Starts a console program on a console of its own (shared with this
// program only), its standard output and error into files, and sends the
// console Ctrl-C as soon as the program's standard output holds a text: the
// console's control event reaches the program's handler as a typed Ctrl-C
// would (under Wine 8 the one event a program can send: Ctrl-Break fails
// with ERROR_INVALID_HANDLE, and closing the console window ends its
// programs without a close event). Then waits for it to end and prints its
// exit code.
//   console-stop-check OUT ERR TEXT SECONDS PROGRAM [ARGUMENTS...]
// Exit 0 when the text came, the event was sent and the program ended in
// the time; 1 when the text never came (the program is ended), 2 when the
// program did not end after the event, 3 when it did not start or the event
// could not be sent.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring Wide(const char* Text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, Text, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text, -1, out.data(), n);
  return out;
}

// One argument as the C runtime splits a command line.
std::wstring Quoted(const std::wstring& Arg) {
  if (!Arg.empty() && Arg.find_first_of(L" \t\"") == std::wstring::npos) return Arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : Arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

// This program lives through the Ctrl-C it sends.
BOOL WINAPI Ignore(DWORD) { return TRUE; }

HANDLE Inheritable(const std::wstring& Path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAll(const char* Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: console-stop-check OUT ERR TEXT SECONDS PROGRAM [ARGUMENTS...]\n");
    return 3;
  }
  const char* outPath = argv[1];
  const char* errPath = argv[2];
  const std::string text = argv[3];
  const DWORD limitMs = static_cast<DWORD>(std::atoi(argv[4])) * 1000;
  std::wstring line;
  for (int i = 5; i < argc; ++i) line += (i > 5 ? L" " : L"") + Quoted(Wide(argv[i]));

  // A console of their own: the event goes to every program on it.
  FreeConsole();
  if (!AllocConsole()) {
    std::fprintf(stderr, "console-stop-check: no console (error %lu)\n", GetLastError());
    return 3;
  }
  SetConsoleCtrlHandler(Ignore, TRUE);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE out = Inheritable(Wide(outPath)), err = Inheritable(Wide(errPath));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "console-stop-check: the program did not start (error %lu)\n", GetLastError());
    return 3;
  }
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  // The text is looked for in the file as the program writes it, until it
  // comes or the program ends.
  const DWORD start = GetTickCount();
  bool seen = false;
  while (!seen && GetTickCount() - start < limitMs) {
    seen = ReadAll(outPath).find(text) != std::string::npos;
    if (!seen && WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  if (!seen) {
    std::fprintf(stderr, "console-stop-check: \"%s\" never came on the standard output\n", text.c_str());
    TerminateProcess(pi.hProcess, 99);
    return 1;
  }
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    std::fprintf(stderr, "console-stop-check: Ctrl-C not sent (error %lu)\n", GetLastError());
    TerminateProcess(pi.hProcess, 99);
    return 3;
  }
  if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "console-stop-check: the program did not end within 120 s of Ctrl-C\n");
    TerminateProcess(pi.hProcess, 99);
    return 2;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("%lu\n", code);
  return 0;
}
