/*
 * Builds images in memory from small payloads and checks them in two ways: by reading them back
 * through ReadImageInfo, and by taking the header apart at fixed byte positions. The first finds a
 * writer and a reader that disagree, the second finds them agreeing on a wrong layout. The other
 * tests cover repeatable output for a given seed, and the options and addresses for which
 * BuildImage must return false.
 */
#include "firmware/image_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "firmware/image_fixture.h"
#include "firmware/image_info.h"
#include "tools/scrambler.h"

using namespace velt;

namespace {

// The generator starts from a fixed value, so the same pair of sizes gives the same bytes on every
// run. The ranges stay apart as long as a is below 0x1FFF0.
Payload TwoRanges(size_t a, size_t b) {
  Payload p;
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(a + b);
  for (auto& x : bytes) x = static_cast<uint8_t>(rng());
  p.Add(0x000010, bytes.data(), a);
  p.Add(0x020000, bytes.data() + a, b);
  return p;
}

// Each line is descrambled with its own seed before it is decoded. A failed decode is reported but
// still adds a record, so indexes in the result keep matching those in lines.
std::vector<PlainRecord> PlainRecords(const std::vector<TLDane>& lines) {
  std::vector<PlainRecord> out;
  for (const TLDane& l : lines) {
    PlainRecord r;
    std::string why;
    EXPECT_TRUE(DecodeRecord(DescrambleRecord(l.Data, l.Seed), r, why)) << why;
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(ImageWriter, PackedPayloadComesBackAtItsAddresses) {
  const Payload in = TwoRanges(300, 77);
  ByteString image;
  std::string why;
  ImageOptions o{"3.14", 1262304000, 128, 42};
  ASSERT_TRUE(BuildImage(in, o, image, why)) << why;

  const ImageInfo info = ReadImageInfo({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
  ASSERT_TRUE(info.Ok()) << info.Parsed.Reason;
  EXPECT_EQ(info.Parsed.Header.Version, "3.14");
  EXPECT_EQ(info.Parsed.Header.DateText, "1262304000");
  const auto a = in.Segments(), b = info.Data.Segments();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Address, b[i].Address);
    EXPECT_EQ(a[i].Bytes, b[i].Bytes);
  }

  // 300 bytes -> 128 + 128 + 44; the gap is never bridged; 77 -> one line.
  const auto recs = PlainRecords(info.Parsed.Records);
  // The records of the first range start at 0x10, 0x90 and 0x110.
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].Address, 0x10u);
  EXPECT_EQ(recs[2].Data.size(), 44u);
  EXPECT_EQ(recs[3].Address, 0x020000u);
  for (size_t i = 0; i < recs.size(); ++i)
    EXPECT_EQ(recs[i].Type, i + 1 == recs.size() ? kRecordTypeLast : kRecordTypeData);
}

TEST(ImageWriter, HeaderBytesWhereTheCardsProgramsLookForThem) {
  // Checked against the header's byte positions written out here, not
  // against the layout the writer and the loader share.
  struct Case {
    std::string version;
    int64_t time;
    std::string versionField, timeField;
  };
  const Case cases[] = {
      {"3.14", 1262304000, "3.14      ", "1262304000     "},
      {"1234567890", 0, "1234567890", "0              "},
      {"v", -86400, "v         ", "-86400         "},
      {"x", 999999999999999, "x         ", "999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ByteString image;
    std::string why;
    ASSERT_TRUE(BuildImage(TwoRanges(3, 0), {c.version, c.time, 128, 7}, image, why)) << why;
    ASSERT_GE(image.size(), 60u);
    // The key is stored low byte first. The 58 bytes after it split into 10 version + 15 time + 2
    // format + 30 zero + 1 checksum.
    const uint16_t key = static_cast<uint16_t>(static_cast<uint8_t>(image[0]) | static_cast<uint8_t>(image[1]) << 8);
    ByteString header;
    DescrambleStr(image.substr(2, 58), header, 1, key);
    ASSERT_EQ(header.size(), 58u);
    EXPECT_EQ(header.substr(0, 10), c.versionField);
    EXPECT_EQ(header.substr(10, 15), c.timeField);
    EXPECT_EQ(header.substr(25, 2), "09");
    EXPECT_EQ(header.substr(27, 30), std::string(30, '\0'));
    // The sum leaves out byte 57, where it is stored itself, and is kept modulo 256.
    unsigned sum = 0;
    for (size_t i = 0; i < 57; ++i) sum += static_cast<uint8_t>(header[i]);
    EXPECT_EQ(static_cast<uint8_t>(header[57]), sum % 256);
  }
}

TEST(ImageWriter, SeedMakesOutputReproducible) {
  const Payload in = TwoRanges(50, 50);
  ByteString x, y, z;
  std::string why;
  ASSERT_TRUE(BuildImage(in, {"1", 0, 16, 9}, x, why));
  ASSERT_TRUE(BuildImage(in, {"1", 0, 16, 9}, y, why));
  // Only the seed differs from the calls above, so it alone must make z different.
  ASSERT_TRUE(BuildImage(in, {"1", 0, 16, 10}, z, why));
  EXPECT_EQ(x, y);
  EXPECT_NE(x, z);
}

TEST(ImageWriter, RefusesWhatCannotBeAnImage) {
  const Payload in = TwoRanges(10, 10);
  Payload tooHigh;
  const uint8_t b[2] = {1, 2};
  // The second byte falls at 0x1000000, one past what 24 address bits can hold.
  tooHigh.Add(0xFFFFFF, b, 2);
  ByteString image;
  std::string why;
  EXPECT_FALSE(BuildImage(in, {"", 0, 128, 1}, image, why));
  // Eleven characters do not fit the ten-byte version field.
  EXPECT_FALSE(BuildImage(in, {"12345678901", 0, 128, 1}, image, why));
  EXPECT_FALSE(BuildImage(in, {"1", 0, 256, 1}, image, why));
  EXPECT_FALSE(BuildImage(in, {"1", 0, 0, 1}, image, why));
  EXPECT_FALSE(BuildImage(tooHigh, {"1", 0, 128, 1}, image, why));
  EXPECT_FALSE(why.empty());
}

