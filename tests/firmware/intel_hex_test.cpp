/*
 * Feeds hand-written Intel HEX text to ReadIntelHex and checks the segments it yields, or the line
 * number left in HexError when the text is refused. The last test sends a payload through
 * WriteIntelHex and back, so both directions must agree on how addresses above 64K are expressed.
 */
#include "firmware/intel_hex.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace velt;

TEST(IntelHex, ReadsAddressRecordsAndIgnoresStartAddress) {
  std::istringstream in(
      ":020000040001F9\n"        // linear base 0x10000
      ":0400100001020304E2\r\n"  // 0x10010
      ":020000021000EC\n"        // segment base 0x10000
      ":02002000AABB79\n"        // 0x10020
      ":0400000300000000F9\n"
      ":00000001FF\n");
  Payload p;
  HexError e;
  ASSERT_TRUE(ReadIntelHex(in, p, e)) << e.Line << ": " << e.What;
  const auto s = p.Segments();
  // Nothing fills 0x10014 to 0x1001F, so the two data records stay separate segments although both
  // bases are 0x10000.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Address, 0x10010u);
  EXPECT_EQ(s[0].Bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(s[1].Address, 0x10020u);
}

TEST(IntelHex, ErrorsNameTheLine) {
  const std::pair<const char*, int> cases[] = {
      {":0400100001020304E3\n:00000001FF\n", 1},  // checksum
      {"\n:00000001FF\n:00000001FF\n", 3},        // data after end
      {"0400100001020304E2\n", 1},                // no colon
      {":04001000010203E2\n", 1},                 // count vs length
      {":0400100001020G04E2\n", 1},               // not hex
      {":00000006FA\n", 1},                       // unknown type
      {":020000040001F9\n:01000000AA55\n:01000000AA55\n:00000001FF\n", 3},  // overlap
      {":020000040001F9\n:0400100001020304E2\n", 0},  // no end record
  };
  for (const auto& [text, line] : cases) {
    std::istringstream in(text);
    Payload p;
    HexError e;
    EXPECT_FALSE(ReadIntelHex(in, p, e)) << text;
    EXPECT_EQ(e.Line, line) << text << " -> " << e.What;
    EXPECT_FALSE(e.What.empty());
  }
}

TEST(IntelHex, WriteThenReadGivesTheSameSegments) {
  Payload p;
  std::vector<uint8_t> a(70000), b(5);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7);
  // 16 bytes lie below 0x10000, 65536 in the next block and 4448 from 0x20000 on, so the base
  // address has to change twice within one segment.
  p.Add(0x00FFF0, a.data(), a.size());  // crosses two 64K boundaries
  p.Add(0x200000, b.data(), b.size());
  std::stringstream s;
  WriteIntelHex(s, p);
  Payload back;
  HexError e;
  ASSERT_TRUE(ReadIntelHex(s, back, e)) << e.Line << ": " << e.What;
  const auto x = p.Segments(), y = back.Segments();
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(x[i].Address, y[i].Address);
    EXPECT_EQ(x[i].Bytes, y[i].Bytes);
  }
}
