/*
 * Builds the short texts about an image from its parsed records, payload and identity block. The
 * pack line shows at most four address ranges, so a scattered payload still fits one line.
 */
#include "cli/image_summary.h"

#include <cstdio>

namespace velt::image {

std::string Hex6(uint32_t Value) {
  char buf[16];
  // Six digits are a minimum: a value above 0xFFFFFF prints up to eight, which the buffer holds.
  std::snprintf(buf, sizeof buf, "0x%06X", Value);
  return buf;
}

std::string RangesText(const Payload& Data, size_t MaxShown) {
  const std::vector<Segment> segments = Data.Segments();
  std::string out;
  // End() is one past the last byte, so 0x1000 bytes at 0x038000 show as 0x038000..0x038FFF.
  for (size_t i = 0; i < segments.size() && i < MaxShown; ++i)
    out += (i ? ", " : "") + Hex6(segments[i].Address) + ".." + Hex6(segments[i].End() - 1);
  if (segments.size() > MaxShown) out += " and " + std::to_string(segments.size() - MaxShown) + " more";
  return out;
}

std::string PackSummary(const std::string& Out, const ImageInfo& Info) {
  constexpr size_t kShownRanges = 4;
  return Out + ": " + std::to_string(Info.Parsed.Records.size()) + " records, " +
         std::to_string(Info.Data.Size()) + " payload bytes at " + RangesText(Info.Data, kShownRanges) +
         ", version " + Info.Parsed.Header.Version;
}

std::string VersionMismatch(const std::string& HeaderVersion, const FirmwareIdentity& Identity) {
  if (HeaderVersion == Identity.VersionText()) return "";
  return "the header says version " + HeaderVersion + " but the firmware's identity block says " +
         Identity.VersionText() + ": the cards will report " + Identity.VersionText();
}

}  // namespace velt::image
