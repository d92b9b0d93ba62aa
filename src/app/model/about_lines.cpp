/*
 * Builds the About window's texts from an image header by plain string work, keeping no state.
 */
#include "app/model/about_lines.h"

namespace velt {

int64_t BuildSeconds(const TFirmHeader& Header) {
  // Blanks around the number are allowed.
  const std::string& t = Header.DateText;
  const size_t from = t.find_first_not_of(' '), to = t.find_last_not_of(' ');
  // Nothing but blanks leaves no number to cut out.
  if (from == std::string::npos) return 0;
  return BuildTimeSeconds(t.substr(from, to - from + 1)).value_or(0);
}

std::string OriginText(const TFirmHeader& Header) {
  return Header.Source == 0 ? " (File)" : Header.Source == 1 ? " (Memory)" : "";
}

std::vector<std::string> AboutLines(const TFirmHeader& Header, const std::string& Date) {
  std::string first = ("Firmware v." + Header.Version).substr(0, 21);
  // "Firmware v." takes 11 characters, so at most 10 of the version survive the first cut. Version
  // "1.20" gives 15 characters, 17 with the blanks, so the date's place follows the version's
  // length.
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
