/*
 * Scrambles and descrambles bytes with a 16-bit key that moves on after each scrambled byte. Both
 * directions feed the scrambled form to UpdateKey, so their keys stay in step as long as they
 * start from the same key and leave the same bytes plain. The scrambling functions return the
 * final key, with which a later call can carry on.
 */
#include "tools/scrambler.h"

#include <algorithm>

namespace velt {

// Adds, rotates left by one, inverts, then swaps the bytes. Key 0x1234 with 0x56 goes 0x128A,
// 0x2514, 0xDAEB, 0xEBDA.
uint16_t UpdateKey(uint16_t Key, uint8_t Scrambled) {
  uint16_t k = static_cast<uint16_t>(Key + Scrambled);
  k = static_cast<uint16_t>((k << 1) | (k >> 15));
  k = static_cast<uint16_t>(~k);
  return static_cast<uint16_t>((k << 8) | (k >> 8));
}

namespace {

uint8_t ScrambleByte(uint8_t plain, uint16_t& key) {
  // Modulo 256: plain 0x41 under key 0x1234 gives 0x8B, and DescrambleByte turns it back.
  const auto c = static_cast<uint8_t>(plain + ScrambleOffset - (key >> 8));
  key = UpdateKey(key, c);
  return c;
}

uint8_t DescrambleByte(uint8_t c, uint16_t& key) {
  const auto p = static_cast<uint8_t>(c - ScrambleOffset + (key >> 8));
  key = UpdateKey(key, c);
  return p;
}

}  // namespace

uint16_t ScrambleStr(const ByteString& In, ByteString& Out, int PlainLimit, uint16_t Key) {
  // In and Out must be different strings, or this would empty the input.
  Out.clear();
  Out.reserve(In.size());
  for (size_t i = 0; i < In.size(); ++i) {
    const auto b = static_cast<uint8_t>(In[i]);
    const bool plain = static_cast<long>(i + 1) < PlainLimit;
    Out.push_back(static_cast<char>(plain ? b : ScrambleByte(b, Key)));
  }
  return Key;
}

uint16_t ScrambleBuf(std::span<const uint8_t> In, int32_t Last, std::span<uint8_t> Out,
                     int32_t& Count, int PlainLimit, uint16_t Key) {
  Count = 0;
  if (Last < 0) return Key;
  const auto n = std::min<size_t>({static_cast<size_t>(Last) + 1, In.size(), Out.size()});
  for (size_t i = 0; i < n; ++i) {
    // Limit 3 keeps three elements plain here, but two in ScrambleStr.
    const bool plain = static_cast<long>(i) < PlainLimit;
    Out[i] = plain ? In[i] : ScrambleByte(In[i], Key);
  }
  Count = static_cast<int32_t>(n);
  return Key;
}

void DescrambleStr(const ByteString& In, ByteString& Out, int PlainLimit, uint16_t Key) {
  for (size_t i = 0; i < In.size(); ++i) {
    const auto c = static_cast<uint8_t>(In[i]);
    const bool plain = static_cast<long>(i + 1) < PlainLimit;
    Out.push_back(static_cast<char>(plain ? c : DescrambleByte(c, Key)));
  }
}

void DescrambleBuf(std::span<const uint8_t> In, int32_t N, ByteString& Out, int PlainLimit,
                   uint16_t Key) {
  // The empty check also keeps size() - 1 from wrapping.
  if (N <= 0 || In.empty()) return;
  const auto last = std::min<size_t>(static_cast<size_t>(N), In.size() - 1);
  for (size_t i = 1; i <= last; ++i) {
    const bool plain = static_cast<long>(i) < PlainLimit;
    Out.push_back(static_cast<char>(plain ? In[i] : DescrambleByte(In[i], Key)));
  }
}

}  // namespace velt
