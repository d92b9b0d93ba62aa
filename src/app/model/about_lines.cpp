#include "app/model/about_lines.h"

#include <charconv>

namespace velt {

int64_t BuildSeconds(const TFirmHeader& Header) {
  // Blanks around the number are allowed, as is a sign.
  const std::string& t = Header.DateText;
  const size_t from = t.find_first_not_of(' '), to = t.find_last_not_of(' ');
  if (from == std::string::npos) return 0;
  const char* first = t.data() + from;
  const char* last = t.data() + to + 1;
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && end == last ? v : 0;
}

std::string OriginText(const TFirmHeader& Header) {
  return Header.Source == 0 ? " (File)" : Header.Source == 1 ? " (Memory)" : "";
}

std::vector<std::string> AboutLines(const TFirmHeader& Header, const std::string& Date) {
  std::string first = ("Firmware v." + Header.Version).substr(0, 21);
  first = (first + "  ").substr(0, 23) + Date + OriginText(Header);
  std::vector<std::string> lines{first};
  if (Header.Source == 0) lines.push_back(Header.FileName);
  lines.push_back(kLoaderLine);
  return lines;
}

std::string ProgramVersionLine(const std::string& Version, const std::string& GitDescription) {
  return "FlashVelt1PE " + Version + " (" + GitDescription + ")";
}

}  // namespace velt
