// Runs one command line through cmd.exe exactly as it is written in a file
// (UTF-8, its first line), as an operator would type it at cmd's prompt,
// in a folder of its own; cmd's output is this program's.
//   cmd-line-run FOLDER LINE-FILE
// Exit: the command's exit code; 125 when the file or cmd.exe could not be
// used.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::wstring Wide(const std::string& Text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), out.data(), n);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cmd-line-run FOLDER LINE-FILE\n");
    return 125;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) {
    std::fprintf(stderr, "cmd-line-run: %s holds no line\n", argv[2]);
    return 125;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // cmd /c keeps the rest of its command line as it is when it does not
  // begin with a quote; one that does loses its first and last quote, so
  // it is then wrapped in one more pair (what typing it at the prompt means).
  std::wstring command = L"cmd.exe /c " + (line.empty() || line[0] != '"' ? Wide(line) : L"\"" + Wide(line) + L"\"");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::wstring folder = Wide(argv[1]);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi)) {
    std::fprintf(stderr, "cmd-line-run: cmd.exe did not start (error %lu)\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}
