/*
 * Reads a whole text as one integer, or gives nothing. Read takes off the sign and prefix and
 * returns sign and magnitude apart; ParseNumber joins them into a signed value, ParseUnsigned
 * allows no minus, and both then apply the caller's range.
 */
#include "tools/numbers.h"

#include <charconv>

namespace velt {

namespace {

// Kept apart because the magnitude of INT64_MIN, 2^63, does not fit an int64_t.
struct Magnitude {
  bool Negative = false;
  uint64_t Value = 0;
};

bool IsDigit(char c, int Base) {
  if (c >= '0' && c <= '9') return true;
  return Base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The sign and the digits' value, checked character by character first:
// from_chars alone would take a second sign ("+-5") or stop early.
std::optional<Magnitude> Read(std::string_view Text, NumberForm Form, bool MinusAllowed) {
  Magnitude m;
  bool signed_ = false;
  if (!Text.empty() && ((Text[0] == '-' && MinusAllowed) || (Text[0] == '+' && Form.Plus))) {
    m.Negative = Text[0] == '-';
    signed_ = true;
    Text.remove_prefix(1);
  }
  int base = 10;
  // At least one character must follow the prefix: "0x" alone stays decimal and fails on its x.
  // After a sign the prefix is not recognised, so "+0x10" is refused.
  if (Form.Hex && !signed_ && Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    base = 16;
    Text.remove_prefix(2);
  }
  if (Text.empty()) return std::nullopt;
  for (const char c : Text)
    if (!IsDigit(c, base)) return std::nullopt;
  const char* last = Text.data() + Text.size();
  const auto [end, ec] = std::from_chars(Text.data(), last, m.Value, base);
  if (ec != std::errc() || end != last) return std::nullopt;  // too many digits for 64 bits
  return m;
}

}  // namespace

std::optional<int64_t> ParseNumber(std::string_view Text, int64_t Min, int64_t Max, NumberForm Form) {
  const std::optional<Magnitude> m = Read(Text, Form, Min < 0);
  if (!m) return std::nullopt;
  constexpr uint64_t kMostPositive = static_cast<uint64_t>(INT64_MAX);
  // The negative side reaches one further: 2^63 passes with a minus and is refused without.
  if (m->Value > kMostPositive + (m->Negative ? 1 : 0)) return std::nullopt;
  // 2^63 negated is INT64_MIN: the conversion is modulo 2^64.
  const int64_t v = m->Negative ? static_cast<int64_t>(0 - m->Value) : static_cast<int64_t>(m->Value);
  if (v < Min || v > Max) return std::nullopt;
  return v;
}

std::optional<uint64_t> ParseUnsigned(std::string_view Text, uint64_t Min, uint64_t Max, NumberForm Form) {
  const std::optional<Magnitude> m = Read(Text, Form, false);
  if (!m || m->Value < Min || m->Value > Max) return std::nullopt;
  return m->Value;
}

}  // namespace velt
