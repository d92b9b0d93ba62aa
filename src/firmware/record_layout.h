#pragma once
// The inside of one program-line record, as the writer, the loader's checks
// and the card simulator share it. Descrambled record, offsets from 0:
//   0      record type: 0x00, or 0x01 for the last record of an image
//   1      0x00, reserved
//   2      N, the number of data bytes
//   3..5   load address, 24 bits, high byte first
//   6..    N data bytes
//   N+6    checksum: bytes 2..N+6 sum to 0 modulo 256
// Stored in the image as: Seed (low byte first), then the N+7 record bytes
// scrambled with Seed (nothing plain). A card acknowledges a record of type
// 0x01 with reply code 0x01 and every other one with 0x12.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bytes.h"

namespace velt {

inline constexpr uint8_t kRecordTypeData = 0x00;
inline constexpr uint8_t kRecordTypeLast = 0x01;
inline constexpr size_t kRecordOverhead = 7;  // record bytes beyond the data
inline constexpr size_t kMaxRecordData = 255;

struct PlainRecord {
  uint8_t Type = kRecordTypeData;
  uint32_t Address = 0;
  std::vector<uint8_t> Data;
};

// The N+7 descrambled record bytes, checksum included.
ByteString EncodeRecord(const PlainRecord& Rec);

// Reads descrambled record bytes. False with a reason when the length does not
// match N or the checksum is wrong.
bool DecodeRecord(const ByteString& Plain, PlainRecord& Rec, std::string& Why);

// Scrambles a plain record with its key, as it is stored and sent.
ByteString ScrambleRecord(const ByteString& Plain, uint16_t Seed);
ByteString DescrambleRecord(const ByteString& Stored, uint16_t Seed);

}  // namespace velt
