#include "cli/build_dates.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "firmware/firmware.h"

namespace velt::cli {

bool ParseSeconds(const std::string& text, int64_t& value) {
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value);
  return !text.empty() && ec == std::errc() && ptr == last;
}

bool ParseDate(const std::string& text, int64_t& seconds) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  using namespace std::chrono;
  const year_month_day day{year(std::stoi(text.substr(0, 4))), month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                           std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
  if (!day.ok()) return false;
  seconds = sys_days(day).time_since_epoch() / std::chrono::seconds(1);
  return true;
}

// The header's date field holds up to 15 digits, far past the years a
// year_month_day can hold: beyond them the date is the loader's own
// conversion, as the card table shows it.
std::string IsoDate(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds(seconds)};
  const sys_days days = floor<std::chrono::days>(t);
  const hh_mm_ss clock{t - days};
  int y = 0;
  unsigned m = 0, d = 0;
  if (days >= sys_days(year::min() / January / 1) && days <= sys_days(year::max() / December / 31)) {
    const year_month_day ymd{days};
    y = static_cast<int>(ymd.year());
    m = static_cast<unsigned>(ymd.month());
    d = static_cast<unsigned>(ymd.day());
  } else {
    const CivilDate c = DateTimeToCivil(UnixToDateTime(seconds));
    y = c.Year;
    m = c.Month;
    d = c.Day;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02u-%02uT%02d:%02d:%02dZ", y, m, d, static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return buf;
}

}  // namespace velt::cli
