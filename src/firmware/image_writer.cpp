/*
 * Checks the options and the payload's reach, then writes a scrambled header followed by the
 * scrambled records. The header and each record get a key of their own, stored in front of the
 * bytes it scrambles. The payload is first cut into a list of plain records, because the last one
 * must be known before it is encoded.
 */
#include "firmware/image_writer.h"

#include <random>
#include <string>

#include "firmware/firmware.h"
#include "firmware/header_layout.h"
#include "firmware/record_layout.h"
#include "tools/scrambler.h"

namespace velt {


bool BuildImage(const Payload& In, const ImageOptions& Options, ByteString& Image, std::string& Why) {
  if (Options.Version.empty() || Options.Version.size() > kHeaderVersion.Length) {
    Why = "the version text must hold 1 to 10 characters";
    return false;
  }
  if (Options.LineSize < 1 || Options.LineSize > kMaxRecordData) {
    Why = "the line size must be 1 to 255";
    return false;
  }
  const std::string time = std::to_string(Options.BuildTime);
  if (time.size() > kHeaderBuildTime.Length) {
    Why = "the build time does not fit the header";
    return false;
  }
  const auto segments = In.Segments();
  // Segments come in address order, so the last one reaches furthest. End() is exclusive, so a
  // payload ending exactly at 0x1000000 still fits.
  if (!segments.empty() && segments.back().End() > 0x1000000) {
    Why = "the payload reaches beyond the 24-bit address range of the cards";
    return false;
  }

  std::mt19937_64 rng(Options.Seed ? *Options.Seed : std::random_device{}());
  auto newKey = [&rng] { return static_cast<uint16_t>(rng() & 0xFFFF); };

  ByteString header(kHeaderSize, '\0');
  PutHeaderField(header, kHeaderVersion, Options.Version);
  PutHeaderField(header, kHeaderBuildTime, time);
  PutHeaderField(header, kHeaderFormatVersion, kFormatVersion);
  // The checksum is taken once the other fields are in place, while its own byte is still zero.
  header[kHeaderChecksumAt] = static_cast<char>(HeaderChecksum(header));

  // Image is cleared only after every check has passed, so a refused build leaves the caller's
  // bytes as they were.
  Image.clear();
  const uint16_t headerKey = newKey();
  AppendKey(Image, headerKey);
  ByteString scrambled;
  ScrambleStr(header, scrambled, 1, headerKey);
  Image += scrambled;

  std::vector<PlainRecord> records;
  for (const Segment& s : segments) {
    // Each segment is cut on its own, which keeps a record from spanning a gap: 300 bytes at
    // LineSize 128 give records of 128, 128 and 44 bytes.
    for (size_t i = 0; i < s.Bytes.size(); i += Options.LineSize) {
      const size_t n = std::min(Options.LineSize, s.Bytes.size() - i);
      PlainRecord r;
      r.Address = s.Address + static_cast<uint32_t>(i);
      r.Data.assign(s.Bytes.begin() + static_cast<long>(i), s.Bytes.begin() + static_cast<long>(i + n));
      records.push_back(std::move(r));
    }
  }
  // An empty payload has no record to mark, and the image is then the header alone.
  if (!records.empty()) records.back().Type = kRecordTypeLast;
  for (const PlainRecord& r : records) {
    const uint16_t seed = newKey();
    AppendKey(Image, seed);
    Image += ScrambleRecord(EncodeRecord(r), seed);
  }
  return true;
}

}  // namespace velt
