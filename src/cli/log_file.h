#pragma once
// velt-flash's --log FILE: the engine's log lines, each behind a time stamp
// ("2026-12-17T07:43:36.123Z "); the window's log keeps the lines as they are.
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>

namespace velt::flash {

// "2026-12-17T07:43:36.123Z": ISO 8601, UTC, to the millisecond.
std::string LogStamp(std::chrono::system_clock::time_point When);

// Several buses may write one file: each line is written whole.
class LogFile {
 public:
  // False with Why (the system's words) when the file cannot be written.
  bool Open(const std::string& Path, std::string& Why);
  void Write(const std::string& Line);

 private:
  std::mutex m_;
  std::ofstream out_;
};

}  // namespace velt::flash
