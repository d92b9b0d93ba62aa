#pragma once
// Whole numbers read from text: every program's command line, the window's
// address box, the fields of an image's header. One rule for all: the whole
// text is the number, in decimal digits, and lies in the range the caller
// names. A leading zero changes nothing ("010" is ten, never octal eight),
// and no blank is skipped. Hexadecimal ("0x1F") only where the caller asks
// for it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velt {

struct NumberForm {
  bool Hex = false;   // "0x" or "0X" and hexadecimal digits are read as well
  bool Plus = false;  // a '+' may stand in front of the digits
};

// The number Text holds, from Min to Max; nothing when Text is none (empty,
// blanks, any other character, a sign not allowed) or lies outside. A '-'
// is read only when Min is below zero, and never before "0x".
std::optional<int64_t> ParseNumber(std::string_view Text, int64_t Min, int64_t Max, NumberForm Form = {});

// The same for numbers up to UINT64_MAX (no '-' at all).
std::optional<uint64_t> ParseUnsigned(std::string_view Text, uint64_t Min, uint64_t Max, NumberForm Form = {});

}  // namespace velt
