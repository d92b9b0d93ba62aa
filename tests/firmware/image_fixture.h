#pragma once
// Small images made byte by byte, for the loader's edge cases.
#include <string>

#include "firmware/firmware.h"
#include "firmware/record_layout.h"
#include "tools/scrambler.h"

namespace velt::testing {

// Key + scrambled header with the given fields and a correct checksum.
inline ByteString ImageHead(const std::string& version, const std::string& time,
                            const std::string& format = "09", uint16_t key = 0x4321) {
  ByteString h(kHeaderSize, ' ');
  h.replace(0, version.size(), version);
  h.replace(10, time.size(), time);
  h.replace(25, 2, format);
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < kHeaderSize; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(h[i]));
  h[kHeaderSize - 1] = static_cast<char>(sum);
  ByteString out;
  out.push_back(static_cast<char>(key & 0xFF));
  out.push_back(static_cast<char>(key >> 8));
  ByteString s;
  ScrambleStr(h, s, 1, key);
  return out + s;
}

// Seed (low byte first) + the record scrambled with it.
inline ByteString StoredRecord(const PlainRecord& r, uint16_t seed) {
  ByteString out;
  out.push_back(static_cast<char>(seed & 0xFF));
  out.push_back(static_cast<char>(seed >> 8));
  return out + ScrambleRecord(EncodeRecord(r), seed);
}

struct RecordingSink : MessageSink {
  std::vector<std::string> shown;
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
};

}  // namespace velt::testing
