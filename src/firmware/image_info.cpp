#include "firmware/image_info.h"

#include "firmware/record_layout.h"

namespace velt {

Payload PayloadOf(const std::vector<TLDane>& Lines) {
  Payload out;
  for (const TLDane& line : Lines) {
    PlainRecord r;
    std::string why;
    if (DecodeRecord(DescrambleRecord(line.Data, line.Seed), r, why))
      out.Add(r.Address, r.Data.data(), r.Data.size());
  }
  return out;
}

ImageInfo ReadImageInfo(std::span<const uint8_t> Image) {
  ImageInfo info;
  info.Parsed = ParseImage(Image);
  if (!info.Ok()) return info;
  for (size_t i = 0; i < info.Parsed.Records.size(); ++i) {
    const TLDane& line = info.Parsed.Records[i];
    PlainRecord r;
    std::string why;
    DecodeRecord(DescrambleRecord(line.Data, line.Seed), r, why);
    if (!info.Data.Add(r.Address, r.Data.data(), r.Data.size()) && info.Warning.empty())
      info.Warning = "record " + std::to_string(i + 1) + " overlaps an earlier record";
  }
  return info;
}

}  // namespace velt
