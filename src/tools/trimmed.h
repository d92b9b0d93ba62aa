#pragma once
// A word as the operator typed it, without the blanks (spaces, tabs)
// around it.
#include <string>

namespace velt {

inline std::string Trimmed(const std::string& Text) {
  const size_t first = Text.find_first_not_of(" \t"), last = Text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : Text.substr(first, last - first + 1);
}

}  // namespace velt
