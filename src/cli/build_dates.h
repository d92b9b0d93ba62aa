#pragma once
// Build times as the command lines take and show them: Unix seconds, a day
// given as YYYY-MM-DD, and ISO 8601 text.
#include <cstdint>
#include <string>

namespace velt::cli {

// A whole number of seconds, signed; false when the text is none.
bool ParseSeconds(const std::string& Text, int64_t& Value);

// YYYY-MM-DD naming a day that exists, as the Unix seconds of its midnight
// (UTC); false otherwise.
bool ParseDate(const std::string& Text, int64_t& Seconds);

// "2026-12-16T00:00:00Z"
std::string IsoDate(int64_t Seconds);

}  // namespace velt::cli
