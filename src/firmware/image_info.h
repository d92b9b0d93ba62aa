#pragma once
// What an image holds, read back: the payload of its records and a verdict.
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/payload.h"

namespace velt {

// Bytes that a record writes again over bytes of earlier records; records
// numbered from 1. Consecutive records rewriting one run of addresses make
// one overlap.
struct Overlap {
  Range Addresses;
  size_t FirstRecord = 0;
  size_t LastRecord = 0;
};

struct ImageInfo {
  ParsedImage Parsed;
  Payload Data;                  // what a card holds after the update: a
                                 // later record's bytes replace an earlier one's
  std::vector<Overlap> Overlaps;  // in record order
  std::string Warning;           // set when records overlap
  bool Ok() const { return Parsed.Result == ParsedImage::Verdict::Valid; }
  size_t OverlapBytes() const;  // addresses written more than once
};

// Parses the image and descrambles every record into Data.
ImageInfo ReadImageInfo(std::span<const uint8_t> Image);

// The payload of loaded program lines (records known to be valid).
Payload PayloadOf(const std::vector<TLDane>& Lines);

// The version a card reports once written with Lines ("1.02"), from the
// firmware's identity block; empty when it has none.
std::string CardVersionOf(const std::vector<TLDane>& Lines);

}  // namespace velt
