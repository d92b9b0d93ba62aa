/*
 * Converts hex text to numbers and bytes and back, and copies bytes between strings and fixed
 * buffers. HexToBytes reads each pair through HexToInt, and both HexDump forms print through
 * ByteToHex. Unfit input is skipped or cut short, not reported as an error.
 */
#include "tools/codecs.h"

#include <algorithm>

namespace velt {

namespace {
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

int32_t HexToInt(const std::string& Text) {
  int32_t value = 0;
  int digits = 0;
  for (char c : Text) {
    int d = HexDigitValue(c);
    if (d < 0) continue;
    // Seven digits reach at most 0x0FFFFFFF, which fits int32_t. Leading zeros count too, so
    // "00000001" gives 0.
    if (++digits > 7) return 0;
    value = value * 16 + d;
  }
  return value;
}

ByteString HexToBytes(const std::string& Text, bool AppendSum) {
  ByteString out;
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    // A pair always yields one byte, even without two hex digits: "G5" gives 5 and "GG" gives 0.
    auto b = static_cast<uint8_t>(HexToInt(Text.substr(i, 2)));
    out.push_back(static_cast<char>(b));
    sum = static_cast<uint16_t>(sum + b);
  }
  // Bytes 01 02 FF add up to 0x0102, so 02 is appended.
  if (AppendSum) out.push_back(static_cast<char>(sum & 0xFF));
  return out;
}

std::string ByteToHex(uint32_t Value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The body runs at least once, so zero gives "00"; 0x123 gives "0123".
  do {
    out.insert(out.begin(), kDigits[Value & 0xF]);
    Value >>= 4;
  } while (Value != 0);
  if (out.size() % 2 != 0) out.insert(out.begin(), '0');
  return out;
}

std::string HexDump(const uint8_t* Buf, uint16_t Count) {
  const uint16_t n = std::min<uint16_t>(Count, 32768);
  std::string out;
  out.reserve(n * 3u);
  for (uint16_t i = 0; i < n; ++i) {
    out += ByteToHex(Buf[i]);
    out += ' ';
  }
  return out;
}

std::string HexDump(const ByteString& Bytes) {
  // Capped before the cast, or a size of 65536 would turn into 0.
  return HexDump(reinterpret_cast<const uint8_t*>(Bytes.data()),
                 static_cast<uint16_t>(std::min<size_t>(Bytes.size(), 32768)));
}

ByteString BufToStr(std::span<const uint8_t> Buf, int32_t Last) {
  if (Last < 0) return {};
  const size_t n = std::min<size_t>({static_cast<size_t>(Last) + 1, Buf.size(), 65536});
  return ByteString(reinterpret_cast<const char*>(Buf.data()), n);
}

void StrToBuf(const ByteString& Str, std::span<uint8_t> Dest, uint32_t& Count) {
  const size_t n = std::min(Str.size(), Dest.size());
  std::copy_n(reinterpret_cast<const uint8_t*>(Str.data()), n, Dest.begin());
  Count = static_cast<uint32_t>(n);
}

}  // namespace velt
