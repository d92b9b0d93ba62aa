#pragma once
// Runs one of the project's programs as an operator would; stdout and stderr
// together, standard input empty.
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace velt::testing {

struct ProgramRun {
  int code;
  std::string out;
};

// Runs a shell command line; stdout and stderr together, standard input empty.
inline ProgramRun RunCommand(const std::string& CommandLine) {
  const std::string cmd = "{ " + CommandLine + "; } 2>&1 </dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline ProgramRun RunProgram(const std::string& Program, const std::string& Args) {
  return RunCommand(std::string(VELT_BINARY_DIR) + "/" + Program + " " + Args);
}

}  // namespace velt::testing
