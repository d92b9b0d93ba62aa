#include "cli/log_file.h"

#include <cerrno>
#include <cstring>
#include <cstdio>

namespace velt::flash {

std::string LogStamp(std::chrono::system_clock::time_point When) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(When);
  // The time of day is what remains after the whole days; floor keeps it from going negative.
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return buf;
}

bool LogFile::Open(const std::string& Path, std::string& Why) {
  // Cleared so an old error is not reported as the reason.
  errno = 0;
  out_.open(Path, std::ios::out | std::ios::trunc);
  if (out_.is_open()) return true;
  Why = errno ? std::strerror(errno) : "cannot be opened";
  return false;
}

void LogFile::Write(const std::string& Line) {
  const std::lock_guard lock(m_);
  out_ << LogStamp(std::chrono::system_clock::now()) << " " << Line << "\n";
  out_.flush();
}

}  // namespace velt::flash
