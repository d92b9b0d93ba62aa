#pragma once
// What the benchmarks share: the simulator run as its own program, reading
// its report, clocks and medians.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/image_info.h"
#include "sim/flash.h"

namespace velt::bench {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process, all threads, in seconds.
inline double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The value at fraction Q (0 to 1) of the sorted values.
inline double Quantile(std::vector<double> v, double Q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(Q * static_cast<double>(v.size())))];
}

// The simulator as its own program, as an operator runs it: started with the
// cards given, stopped with SIGTERM, its JSON report read back.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& Args) {
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = len > 0 ? std::string(self, static_cast<size_t>(len)) : "bench";
    program = program.substr(0, program.rfind('/') + 1) + "velt-bus-sim";
    char dir[] = "/tmp/velt-bench-XXXXXX";
    dir_ = ::mkdtemp(dir) ? dir : "/tmp";
    report_ = dir_ + "/report.json";
    std::vector<std::string> all = {program, "--link", "", "--report", report_, "--answer-delay", "0",
                                    "--erase-ms", "0", "--write-ms", "0"};
    all.insert(all.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // Its first line names the slave side of its pseudo-terminal.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') slave_ += c;
    ::close(out[0]);
    if (pid_ == 0 || slave_.empty()) std::fprintf(stderr, "bench: cannot start %s\n", program.c_str());
  }
  // Stops the simulator; returns its report.
  std::string Stop() {
    if (pid_ == 0) return "";
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    std::ifstream in(report_);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(report_.c_str());
    ::rmdir(dir_.c_str());
    return text.str();
  }
  ~SimProcess() { Stop(); }
  const std::string& Slave() const { return slave_; }

 private:
  pid_t pid_ = 0;
  std::string dir_, report_, slave_;
};

inline double JsonNumber(const std::string& Json, const std::string& Key) {
  const size_t at = Json.find("\"" + Key + "\": ");
  return at == std::string::npos ? 0 : std::atof(Json.c_str() + at + Key.size() + 4);
}

// Whether the report's flash ranges are the image's, range by range (start,
// length, CRC-32).
inline bool FlashIsImage(const std::string& Json) {
  const Payload payload = PayloadOf(Records);
  std::string want;
  for (const auto& s : payload.Segments()) {
    char r[96];
    std::snprintf(r, sizeof r, "{\"start\": \"0x%06X\", \"length\": %zu, \"crc32\": \"%08X\"}", s.Address,
                  s.Bytes.size(), sim::Crc32(s.Bytes.data(), s.Bytes.size()));
    want += (want.empty() ? "" : ", ") + std::string(r);
  }
  return Json.find("\"ranges\": [" + want + "]") != std::string::npos;
}

}  // namespace velt::bench
