#include "cli/line_in_place.h"

#include <algorithm>

namespace velt::flash {

int InPlaceWidth(int Columns) { return std::max(1, (Columns > 0 ? Columns : 80) - 1); }

std::string InPlaceLine(const std::string& Line, int Columns) {
  const size_t width = static_cast<size_t>(InPlaceWidth(Columns));
  std::string out = "\r";
  size_t shown = 0;
  for (size_t i = 0; i < Line.size();) {
    size_t end = i + 1;  // the character's bytes: its lead byte and the continuation bytes after it
    while (end < Line.size() && (static_cast<unsigned char>(Line[end]) & 0xC0) == 0x80) ++end;
    if (shown == width) break;
    out.append(Line, i, end - i);
    ++shown;
    i = end;
  }
  out.append(width - shown, ' ');
  return out;
}

}  // namespace velt::flash
