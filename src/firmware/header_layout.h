#pragma once
// The image header, as the writer makes it and the loader reads it. An image
// begins with the header key (2 bytes, low byte first) and the 58 header
// bytes scrambled with it (plain limit 1). Descrambled header, offsets from 0:
//   0..9    version text, blank-padded
//   10..24  build time: Unix seconds as decimal text, blank-padded
//   25..26  format version: "09"
//   27..56  not read
//   57      checksum: bytes 0..56 sum to it modulo 256
// Program-line records follow (record_layout.h); their keys are stored the
// same way as the header key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/bytes.h"

namespace velt {

inline constexpr size_t kKeySize = 2;
inline constexpr size_t kHeaderSize = 58;
inline constexpr size_t kImageHeadSize = kKeySize + kHeaderSize;

struct HeaderField {
  size_t Offset;
  size_t Length;
};
inline constexpr HeaderField kHeaderVersion{0, 10};
inline constexpr HeaderField kHeaderBuildTime{10, 15};
inline constexpr HeaderField kHeaderFormatVersion{25, 2};
inline constexpr size_t kHeaderChecksumAt = kHeaderSize - 1;

inline constexpr const char* kFormatVersion = "09";

// The bytes of a field of a descrambled header.
inline ByteString HeaderFieldText(const ByteString& Header, HeaderField Field) {
  return Header.substr(Field.Offset, Field.Length);
}

// Writes Text (at most the field's length) into its field, padded with blanks.
inline void PutHeaderField(ByteString& Header, HeaderField Field, std::string Text) {
  Text.resize(Field.Length, ' ');
  Header.replace(Field.Offset, Field.Length, Text);
}

// The sum of the bytes before the checksum, modulo 256.
inline uint8_t HeaderChecksum(const ByteString& Header) {
  uint8_t sum = 0;
  for (size_t i = 0; i < kHeaderChecksumAt; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(Header[i]));
  return sum;
}

inline bool HeaderChecksumHolds(const ByteString& Header) {
  return HeaderChecksum(Header) == static_cast<uint8_t>(Header[kHeaderChecksumAt]);
}

// A key as it is stored in the image, and back.
inline void AppendKey(ByteString& Out, uint16_t Key) {
  Out.push_back(static_cast<char>(Key & 0xFF));
  Out.push_back(static_cast<char>(Key >> 8));
}
inline uint16_t KeyFromBytes(const uint8_t (&Bytes)[kKeySize]) {
  return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8));
}

}  // namespace velt
