// The one number parser every command line and field goes through.
#include <gtest/gtest.h>

#include <limits>

#include "tools/numbers.h"

using namespace velt;

namespace {
// As bounds, these two let through every value an int64_t can hold, so rows using them test
// overflow in the parser itself: 9223372036854775808 is one past kHigh and must give no value
// instead of wrapping round to kLow.
constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
}  // namespace

// A text gives a value only if all of it is a number in the form allowed; no valid beginning is
// taken from "5x" or "1e3". The sign is judged by the text and not by the result: "-0" is refused
// in 0..10 although zero lies in that range, and accepted in -10..10. Allowing hexadecimal does
// not change how plain digits are read, so "010" is still ten and "1f" without its prefix is
// refused.
TEST(Numbers, DecimalWholeTextInRangeAndHexOnlyWhenAsked) {
  struct Case {
    const char* text;
    // Both bounds are inclusive, and a min below zero is also what admits a minus sign.
    int64_t min, max;
    NumberForm form;
    // An empty optional keeps a refusal apart from a real zero: "0" gives 0 and "" gives nullopt.
    std::optional<int64_t> value;
  } cases[] = {
      // Leading zeros: decimal all the same, never octal.
      {"010", 0, 15, {}, 10},
      {"08", 0, 100, {}, 8},
      {"0009", 0, 100, {}, 9},
      {"0", 0, 15, {}, 0},
      {"000", 0, 15, {}, 0},
      // The range, at both ends.
      {"15", 0, 15, {}, 15},
      {"16", 0, 15, {}, std::nullopt},
      {"1", 1, 255, {}, 1},
      {"0", 1, 255, {}, std::nullopt},
      // Signs: '-' only where the range goes below zero, '+' only when asked.
      {"-5", -10, 10, {}, -5},
      {"-0", -10, 10, {}, 0},
      {"-5", 0, 10, {}, std::nullopt},
      {"-0", 0, 10, {}, std::nullopt},
      {"+5", 0, 10, {}, std::nullopt},
      {"+5", 0, 10, {.Plus = true}, 5},
      {"+-5", -10, 10, {.Plus = true}, std::nullopt},
      {"-+5", -10, 10, {.Plus = true}, std::nullopt},
      {"--5", -10, 10, {}, std::nullopt},
      {"-", -10, 10, {}, std::nullopt},
      {"+", 0, 10, {.Plus = true}, std::nullopt},
      // No blank is skipped, anywhere.
      {" 5", 0, 10, {}, std::nullopt},
      {"5 ", 0, 10, {}, std::nullopt},
      {"\t5", 0, 10, {}, std::nullopt},
      {"5\n", 0, 10, {}, std::nullopt},
      {"1 0", 0, 100, {}, std::nullopt},
      {"- 5", -10, 10, {}, std::nullopt},
      // Nothing, or something else.
      {"", 0, 10, {}, std::nullopt},
      {"x", 0, 10, {}, std::nullopt},
      {"5x", 0, 10, {}, std::nullopt},
      {"1e3", 0, 10000, {}, std::nullopt},
      {"5.0", 0, 10, {}, std::nullopt},
      {"\xD9\xA3", 0, 10, {}, std::nullopt},  // an Arabic-Indic three
      // 64 bits and one past them.
      {"9223372036854775807", kLow, kHigh, {}, kHigh},
      {"9223372036854775808", kLow, kHigh, {}, std::nullopt},
      {"-9223372036854775808", kLow, kHigh, {}, kLow},
      {"-9223372036854775809", kLow, kHigh, {}, std::nullopt},
      {"99999999999999999999999", kLow, kHigh, {}, std::nullopt},
      {"2147483648", 0, 2147483647, {}, std::nullopt},
      // Hexadecimal: only when asked, only after 0x, never signed.
      {"0x10", 0, 255, {}, std::nullopt},
      {"0x10", 0, 255, {.Hex = true}, 16},
      {"0X1f", 0, 255, {.Hex = true}, 31},
      {"0x0FF", 0, 255, {.Hex = true}, 255},
      {"0x100", 0, 255, {.Hex = true}, std::nullopt},
      {"1f", 0, 255, {.Hex = true}, std::nullopt},
      {"0x", 0, 255, {.Hex = true}, std::nullopt},
      {"0x-1", -10, 255, {.Hex = true}, std::nullopt},
      {"-0x1", -10, 255, {.Hex = true}, std::nullopt},
      {"0x 1", 0, 255, {.Hex = true}, std::nullopt},
      {"0xg", 0, 255, {.Hex = true}, std::nullopt},
      {"010", 0, 255, {.Hex = true}, 10},
      {"0x7FFFFFFFFFFFFFFF", 0, kHigh, {.Hex = true}, kHigh},
      {"0x8000000000000000", 0, kHigh, {.Hex = true}, std::nullopt},
  };
  // EXPECT lets the remaining rows run after a failure. The message carries range and switches
  // because the same text occurs in several rows with different results, as "-5" and "0x10" do.
  for (const Case& c : cases)
    EXPECT_EQ(ParseNumber(c.text, c.min, c.max, c.form), c.value)
        << "'" << c.text << "' in " << c.min << ".." << c.max << (c.form.Hex ? " hex" : "") << (c.form.Plus ? " +" : "");

  // A table of its own, since values above kHigh do not fit the signed Case. No minus sign is
  // accepted here, not even in "-0", and "-1" must not wrap round to UINT64_MAX.
  struct Unsigned {
    const char* text;
    uint64_t min, max;
    NumberForm form;
    std::optional<uint64_t> value;
  } unsignedCases[] = {
      {"18446744073709551615", 0, UINT64_MAX, {}, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, {}, std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX, {.Hex = true}, UINT64_MAX},
      {"0x10000000000000000", 0, UINT64_MAX, {.Hex = true}, std::nullopt},
      {"-1", 0, UINT64_MAX, {}, std::nullopt},
      {"-0", 0, UINT64_MAX, {}, std::nullopt},
      {"+7", 0, UINT64_MAX, {.Plus = true}, 7},
      {"007", 0, UINT64_MAX, {}, 7},
      {"4294967296", 0, UINT32_MAX, {}, std::nullopt},
      {"5", 6, 9, {}, std::nullopt},
      {"", 0, UINT64_MAX, {}, std::nullopt},
  };
  for (const Unsigned& c : unsignedCases)
    EXPECT_EQ(ParseUnsigned(c.text, c.min, c.max, c.form), c.value) << "'" << c.text << "'";
}
