/*
 * Converts between text and Unix seconds, taking every date as UTC. The two parsers set their
 * output argument only on success, so a caller's earlier value survives a failed parse. The
 * formatter has no failure result and takes its year, month and day from one of two conversions,
 * depending on whether the day fits the chrono calendar.
 */
#include "cli/build_dates.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "firmware/firmware.h"
#include "tools/numbers.h"

namespace velt::cli {

bool ParseSeconds(const std::string& text, int64_t& value) {
  const std::optional<int64_t> n = ParseNumber(text, INT64_MIN, INT64_MAX);
  if (n) value = *n;
  return n.has_value();
}

bool ParseDate(const std::string& text, int64_t& seconds) {
  // Checking the length and both dashes first keeps the substr offsets below in range:
  // "2026-12-16" splits into 2026, 12 and 16.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const std::optional<int64_t> y = ParseNumber(text.substr(0, 4), 0, 9999);
  const std::optional<int64_t> m = ParseNumber(text.substr(5, 2), 0, 99);
  const std::optional<int64_t> d = ParseNumber(text.substr(8, 2), 0, 99);
  if (!y || !m || !d) return false;
  using namespace std::chrono;
  const year_month_day day{year(static_cast<int>(*y)), month(static_cast<unsigned>(*m)),
                           std::chrono::day(static_cast<unsigned>(*d))};
  // The ranges above let 99 through; ok() is what turns away month 13 or 2025-02-29 before the
  // conversion to days.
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
  // floor rounds towards the past, so the time of day is never negative: -1 gives the day before
  // 1970-01-01 and 23:59:59.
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
