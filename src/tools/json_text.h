#pragma once
// A text as a JSON string literal: quotes and backslashes escaped, control
// and non-ASCII bytes as \u00XX.
#include <cstdio>
#include <string>

namespace velt {

inline std::string JsonText(const std::string& Text) {
  std::string out = "\"";
  for (unsigned char c : Text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace velt
