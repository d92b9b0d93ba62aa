#pragma once
// What an image holds, read back: the payload of its records and a verdict.
#include <string>

#include "firmware/firmware.h"
#include "firmware/payload.h"

namespace velt {

struct ImageInfo {
  ParsedImage Parsed;
  Payload Data;         // the records' data at their load addresses
  std::string Warning;  // e.g. records that overlap: the card writes both
  bool Ok() const { return Parsed.Result == ParsedImage::Verdict::Valid; }
};

// Parses the image and descrambles every record into Data.
ImageInfo ReadImageInfo(std::span<const uint8_t> Image);

// The payload of loaded program lines (records known to be valid).
Payload PayloadOf(const std::vector<TLDane>& Lines);

}  // namespace velt
