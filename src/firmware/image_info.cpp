#include "firmware/image_info.h"

#include "firmware/identity_block.h"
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
    const size_t number = i + 1;
    for (const Range& a : info.Data.Overwrite(r.Address, r.Data.data(), r.Data.size())) {
      Overlap* prev = info.Overlaps.empty() ? nullptr : &info.Overlaps.back();
      // A range extends the last overlap only when it starts where that one ends and comes from
      // the same or the next record. Records 5 and 6 rewriting 0x000..0x080 and 0x080..0x100 give
      // one overlap, 0x000..0x100.
      if (prev && prev->Addresses.End == a.Address && number - prev->LastRecord <= 1) {
        prev->Addresses.End = a.End;
        prev->LastRecord = number;
      } else {
        info.Overlaps.push_back({a, number, number});
      }
    }
  }
  if (!info.Overlaps.empty())
    info.Warning = "records overlap: a card keeps the later record's bytes (" +
                   std::to_string(info.OverlapBytes()) + " bytes are written more than once)";
  return info;
}

size_t ImageInfo::OverlapBytes() const {
  // Only the addresses matter here, so zero bytes mark them: ranges 0x10..0x20 and 0x18..0x28
  // count 24 bytes, not 32.
  Payload seen;  // an address rewritten twice counts once
  for (const Overlap& o : Overlaps) {
    const std::vector<uint8_t> mark(o.Addresses.End - o.Addresses.Address);
    seen.Overwrite(o.Addresses.Address, mark.data(), mark.size());
  }
  return seen.Size();
}

std::string CardVersionOf(const std::vector<TLDane>& Lines) {
  const auto identity = FindIdentity(PayloadOf(Lines));
  return identity ? identity->VersionText() : "";
}

}  // namespace velt
