/*
 * Pins down the text and byte conversions at their edges: odd lengths, zero bytes inside strings,
 * and sizes at which input is refused or cut.
 */
#include "tools/codecs.h"

#include <gtest/gtest.h>

#include <array>

using namespace velt;

// Other characters drop out before the digits are counted, so "0x1F" is read as 01F, 31. A refused
// text gives 0, the same as a real zero.
TEST(HexToInt, KeepsOnlyHexDigitsAndRefusesMoreThanSeven) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0x1F", 31},      {"", 0},          {"zz", 0},           {"fF", 255},
      {"FFFFFFF", 0xFFFFFFF}, {"12345678", 0}, {"1-2 3", 0x123}, {"EE", 0xEE},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(HexToInt(text), value) << text;
}

TEST(HexToBytes, PairsSumAndOddTail) {
  EXPECT_EQ(HexToBytes("EEEE0312AB01", false), ByteString("\xEE\xEE\x03\x12\xAB\x01", 6));
  EXPECT_EQ(HexToBytes("ABC", false), ByteString("\xAB"));
  // With true, the sum of the bytes modulo 256 is appended: FF + 02 = 101, which leaves 01.
  EXPECT_EQ(HexToBytes("0102", true), ByteString("\x01\x02\x03"));
  EXPECT_EQ(HexToBytes("FF02", true), ByteString("\xFF\x02\x01"));
  // A pair that is not hexadecimal becomes a zero byte, so the expected string needs its length
  // given.
  EXPECT_EQ(HexToBytes("zz01", false), ByteString("\x00\x01", 2));
  EXPECT_EQ(HexToBytes("", true), ByteString("\x00", 1));
}

TEST(ByteToHex, EvenLengthUpperCase) {
  EXPECT_EQ(ByteToHex(0), "00");
  EXPECT_EQ(ByteToHex(5), "05");
  EXPECT_EQ(ByteToHex(255), "FF");
  EXPECT_EQ(ByteToHex(291), "0123");
  EXPECT_EQ(ByteToHex(0xFFFFFFFF), "FFFFFFFF");
}

TEST(HexDump, PairsWithTrailingBlanks) {
  const uint8_t b[] = {0xEE, 0xEE, 0x03, 0x00, 0x0A};
  EXPECT_EQ(HexDump(b, 3), "EE EE 03 ");
  EXPECT_EQ(HexDump(b + 3, 2), "00 0A ");
  EXPECT_EQ(HexDump(b, 0), "");
  std::vector<uint8_t> big(40000, 0xAB);
  EXPECT_EQ(HexDump(big.data(), 40000).size(), 32768u * 3);
}

TEST(BufAndStr, CopyBothWaysWithinBounds) {
  std::array<uint8_t, 1025> buf{};
  buf[0] = 1;
  buf[1] = 0;
  buf[2] = 3;
  // The second argument is the last index, not a count: 2 copies three bytes and -1 none.
  EXPECT_EQ(BufToStr(buf, -1), "");
  EXPECT_EQ(BufToStr(buf, 2), ByteString("\x01\x00\x03", 3));
  EXPECT_EQ(BufToStr(buf, 5000).size(), 1025u);

  std::array<uint8_t, 1025> dest{};
  uint32_t count = 99;
  StrToBuf(ByteString("\x07\x00\x09", 3), dest, count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(dest[0], 7);
  EXPECT_EQ(dest[2], 9);
  std::array<uint8_t, 2> small{};
  StrToBuf("abcdef", small, count);
  EXPECT_EQ(count, 2u);
}
