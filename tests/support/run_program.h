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

inline ProgramRun RunProgram(const std::string& Program, const std::string& Args) {
  const std::string cmd = std::string(VELT_BINARY_DIR) + "/" + Program + " " + Args + " 2>&1 </dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace velt::testing
