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
#include "tests/support/sim_process.h"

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

// The simulator as its own program, as an operator runs it, beside this
// benchmark: unpaced card work (answers, erasing, writing take no time of
// their own) unless the arguments say otherwise.
class SimProcess : public velt::testing::SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& Args = {}) : velt::testing::SimProcess(Program(), All(Args)) {
    if (Slave().empty()) std::fprintf(stderr, "bench: cannot start %s\n", Program().c_str());
  }

 private:
  static std::string Program() {
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program = len > 0 ? std::string(self, static_cast<size_t>(len)) : "bench";
    return program.substr(0, program.rfind('/') + 1) + "velt-bus-sim";
  }
  static std::vector<std::string> All(const std::vector<std::string>& Args) {
    std::vector<std::string> all = {"--answer-delay", "0", "--erase-ms", "0", "--write-ms", "0"};
    all.insert(all.end(), Args.begin(), Args.end());
    return all;
  }
};

inline double JsonNumber(const std::string& Json, const std::string& Key) {
  const size_t at = Json.find("\"" + Key + "\": ");
  return at == std::string::npos ? 0 : std::atof(Json.c_str() + at + Key.size() + 4);
}

// Whether the report's flash ranges are those of the image's program lines
// Lines, range by range (start, length, CRC-32).
inline bool FlashIsImage(const std::string& Json, const std::vector<TLDane>& Lines) {
  const Payload payload = PayloadOf(Lines);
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
