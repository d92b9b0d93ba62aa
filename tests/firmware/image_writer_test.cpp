#include "firmware/image_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "firmware/image_fixture.h"
#include "firmware/image_info.h"

using namespace velt;

namespace {

Payload TwoRanges(size_t a, size_t b) {
  Payload p;
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(a + b);
  for (auto& x : bytes) x = static_cast<uint8_t>(rng());
  p.Add(0x000010, bytes.data(), a);
  p.Add(0x020000, bytes.data() + a, b);
  return p;
}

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
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].Address, 0x10u);
  EXPECT_EQ(recs[2].Data.size(), 44u);
  EXPECT_EQ(recs[3].Address, 0x020000u);
  for (size_t i = 0; i < recs.size(); ++i)
    EXPECT_EQ(recs[i].Type, i + 1 == recs.size() ? kRecordTypeLast : kRecordTypeData);
}

TEST(ImageWriter, SeedMakesOutputReproducible) {
  const Payload in = TwoRanges(50, 50);
  ByteString x, y, z;
  std::string why;
  ASSERT_TRUE(BuildImage(in, {"1", 0, 16, 9}, x, why));
  ASSERT_TRUE(BuildImage(in, {"1", 0, 16, 9}, y, why));
  ASSERT_TRUE(BuildImage(in, {"1", 0, 16, 10}, z, why));
  EXPECT_EQ(x, y);
  EXPECT_NE(x, z);
}

TEST(ImageWriter, RefusesWhatCannotBeAnImage) {
  const Payload in = TwoRanges(10, 10);
  Payload tooHigh;
  const uint8_t b[2] = {1, 2};
  tooHigh.Add(0xFFFFFF, b, 2);
  ByteString image;
  std::string why;
  EXPECT_FALSE(BuildImage(in, {"", 0, 128, 1}, image, why));
  EXPECT_FALSE(BuildImage(in, {"12345678901", 0, 128, 1}, image, why));
  EXPECT_FALSE(BuildImage(in, {"1", 0, 256, 1}, image, why));
  EXPECT_FALSE(BuildImage(in, {"1", 0, 0, 1}, image, why));
  EXPECT_FALSE(BuildImage(tooHigh, {"1", 0, 128, 1}, image, why));
  EXPECT_FALSE(why.empty());
}

