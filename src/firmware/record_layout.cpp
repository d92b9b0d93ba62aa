/*
 * Converts between a PlainRecord and its byte form, and scrambles or descrambles that form with a
 * record's seed. Encoding comes before scrambling and descrambling before decoding, as the length
 * and checksum are tested on plain bytes.
 */
#include "firmware/record_layout.h"

#include "tools/scrambler.h"

namespace velt {

// Data may hold at most kMaxRecordData bytes, since its size is stored in one byte.
ByteString EncodeRecord(const PlainRecord& Rec) {
  ByteString out;
  out.reserve(Rec.Data.size() + kRecordOverhead);
  out.push_back(static_cast<char>(Rec.Type));
  out.push_back(0);
  out.push_back(static_cast<char>(Rec.Data.size()));
  out.push_back(static_cast<char>((Rec.Address >> 16) & 0xFF));
  out.push_back(static_cast<char>((Rec.Address >> 8) & 0xFF));
  out.push_back(static_cast<char>(Rec.Address & 0xFF));
  out.append(reinterpret_cast<const char*>(Rec.Data.data()), Rec.Data.size());
  uint8_t sum = 0;
  // The type and reserved bytes lie outside the sum. For one data byte 0x05 at 0x000100 it is 1 +
  // 0 + 1 + 0 + 5 = 7, so the checksum is 0xF9.
  for (size_t i = 2; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(out[i]));
  out.push_back(static_cast<char>(static_cast<uint8_t>(-sum)));
  return out;
}

bool DecodeRecord(const ByteString& Plain, PlainRecord& Rec, std::string& Why) {
  if (Plain.size() < kRecordOverhead) {
    Why = "record shorter than its head";
    return false;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(Plain.data());
  // Byte 2 may be read because the length test above guarantees at least seven bytes.
  const size_t n = b[2];
  if (Plain.size() != n + kRecordOverhead) {
    Why = "record length does not match its byte count";
    return false;
  }
  uint8_t sum = 0;
  for (size_t i = 2; i < Plain.size(); ++i) sum = static_cast<uint8_t>(sum + b[i]);
  if (sum != 0) {
    Why = "record checksum is wrong";
    return false;
  }
  // Rec is filled only after every check, so a failed call leaves it unchanged.
  Rec.Type = b[0];
  Rec.Address = (uint32_t{b[3]} << 16) | (uint32_t{b[4]} << 8) | b[5];
  Rec.Data.assign(b + 6, b + 6 + n);
  return true;
}

ByteString ScrambleRecord(const ByteString& Plain, uint16_t Seed) {
  ByteString out;
  ScrambleStr(Plain, out, 1, Seed);
  return out;
}

ByteString DescrambleRecord(const ByteString& Stored, uint16_t Seed) {
  ByteString out;
  DescrambleStr(Stored, out, 1, Seed);
  return out;
}

}  // namespace velt
