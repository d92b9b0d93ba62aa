/*
 * Checks how a Payload takes writes that touch or overlap the bytes it holds. Each table row
 * replays its writes through Overwrite and also into a plain address-to-byte map in which later
 * bytes win. The payload must then match that map in content and size, and the last call must
 * return the expected overlaps. A second test covers Add, which refuses an overlap instead.
 */
#include "firmware/payload.h"

#include <gtest/gtest.h>

#include <map>

using namespace velt;

namespace {

struct Write {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

// One entry per address, so contents compare equal however the segments are split; the split
// itself is checked by the segment count.
std::map<uint32_t, uint8_t> Bytes(const Payload& p) {
  std::map<uint32_t, uint8_t> out;
  for (const Segment& s : p.Segments())
    for (size_t i = 0; i < s.Bytes.size(); ++i) out[s.Address + static_cast<uint32_t>(i)] = s.Bytes[i];
  return out;
}

}  // namespace

TEST(Payload, OverwriteKeepsTheLaterBytesAndNamesWhatWasWrittenAgain) {
  const std::vector<uint8_t> four{1, 2, 3, 4}, six{9, 9, 9, 9, 9, 9};
  struct Case {
    const char* what;
    std::vector<Write> writes;  // all but the last go in first
    std::vector<Range> overlaps;
    size_t segments;
  } cases[] = {
      {"apart", {{0x10, four}, {0x20, four}}, {}, 2},
      {"touching after", {{0x10, four}, {0x14, four}}, {}, 1},
      {"touching before", {{0x10, four}, {0x0C, four}}, {}, 1},
      {"same range", {{0x10, four}, {0x10, six}}, {{0x10, 0x14}}, 1},
      {"tail", {{0x10, four}, {0x12, four}}, {{0x12, 0x14}}, 1},
      {"head", {{0x10, four}, {0x0E, four}}, {{0x10, 0x12}}, 1},
      {"inside", {{0x10, six}, {0x11, {7, 7}}}, {{0x11, 0x13}}, 1},
      {"bridges a gap", {{0x10, four}, {0x16, four}, {0x12, six}}, {{0x12, 0x14}, {0x16, 0x18}}, 1},
      {"over two, touching a third", {{0x10, four}, {0x16, four}, {0x1A, four}, {0x13, {5, 5, 5, 5, 5}}},
       {{0x13, 0x14}, {0x16, 0x18}}, 1},
  };
  for (const Case& c : cases) {
    Payload p;
    std::map<uint32_t, uint8_t> expected;
    for (size_t i = 0; i + 1 < c.writes.size(); ++i) {
      const Write& w = c.writes[i];
      // The earlier writes of a row must be disjoint, because only the ranges returned by the last
      // call are compared.
      ASSERT_TRUE(p.Overwrite(w.address, w.bytes.data(), w.bytes.size()).empty()) << c.what;
      for (size_t k = 0; k < w.bytes.size(); ++k) expected[w.address + static_cast<uint32_t>(k)] = w.bytes[k];
    }
    const Write& last = c.writes.back();
    // In "bridges a gap", 0x10..0x13 and 0x16..0x19 are held and six bytes go to 0x12..0x17. That
    // gives {0x12, 0x14} and {0x16, 0x18}: End is exclusive, and the gap at 0x14 is not reported.
    const std::vector<Range> got = p.Overwrite(last.address, last.bytes.data(), last.bytes.size());
    for (size_t k = 0; k < last.bytes.size(); ++k) expected[last.address + static_cast<uint32_t>(k)] = last.bytes[k];

    ASSERT_EQ(got.size(), c.overlaps.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Address, c.overlaps[i].Address) << c.what;
      EXPECT_EQ(got[i].End, c.overlaps[i].End) << c.what;
    }
    EXPECT_EQ(Bytes(p), expected) << c.what;
    EXPECT_EQ(p.Size(), expected.size()) << c.what;
    EXPECT_EQ(p.Segments().size(), c.segments) << c.what;
  }
}

TEST(Payload, AddStillRefusesOverlapAndLeavesThePayloadAsItWas) {
  Payload p;
  const uint8_t b[4] = {1, 2, 3, 4};
  ASSERT_TRUE(p.Add(0x10, b, 4));
  // Covers 0x12..0x15, of which 0x14 and 0x15 are free. Storing just those would make the size 6.
  EXPECT_FALSE(p.Add(0x12, b, 4));
  EXPECT_EQ(p.Size(), 4u);
}
