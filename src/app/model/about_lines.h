#pragma once
// The About window's lines for the loaded image.
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/firmware.h"

namespace velt {

inline constexpr const char* kLoaderLine = "Loader   v.1.1b 2009.12.02 EN";

// The image's build time in Unix seconds: its DateText as a whole number,
// 0 when it is not one.
int64_t BuildSeconds(const TFirmHeader& Header);

// " (File)", " (Memory)" or nothing, by the header's Source.
std::string OriginText(const TFirmHeader& Header);

// The lines, with the build date already in the system's short date format:
// "Firmware v.VERSION" (cut to 21), two blanks (cut to 23), the date and the
// origin; the file's name when the image came from a file; the loader line.
std::vector<std::string> AboutLines(const TFirmHeader& Header, const std::string& Date);

// The window's last line: the program's own version and git description, as
// --version of the command-line tools gives them.
std::string ProgramVersionLine(const std::string& Version, const std::string& GitDescription);

}  // namespace velt
