/*
 * Drives the firmware loader end to end: images are built byte by byte, written to a file in a
 * temporary folder, loaded by path, and judged by the header, the records and the messages that
 * result. Cases that run in a loop get a fresh Loader each, because the object holds on to its
 * header, image and messages between loads. Refusals take three forms that the tests keep apart:
 * false with a message, false without one, and an exception. The last two tests call the time
 * conversion and the parser directly, without a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "firmware/builtin_image.h"
#include "firmware/firmware.h"
#include "firmware/image_fixture.h"
#include "support/temp_dir.h"

using namespace velt;
using namespace velt::testing;

namespace {

class TempFile {
 public:
  explicit TempFile(const ByteString& bytes, const std::string& name = "image") {
    dir_ = MakeTempDir("velt-test-");
    path_ = (std::filesystem::path(dir_) / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a loader opens the path.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() {
    // With an error_code a failed removal is ignored; the throwing form would end the program from
    // inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

struct Loader {
  // Declared before fw, which is constructed with it: members are initialised in the order of
  // declaration.
  RecordingSink sink;
  TFirmWare fw{sink, BuiltInImage()};
  bool Load(const ByteString& bytes, const std::string& name = "image") {
    TempFile f(bytes, name);
    // Set before the load, so it holds even when LoadImage throws. The folder is removed when Load
    // returns, so path serves to compare names, not to read the file again.
    path = f.path();
    return fw.LoadImage(f.path());
  }
  std::string path;
};

const std::string kJan2010 = "1262304000";  // 2010-01-01 00:00 UTC

}  // namespace

TEST(Loader, BuiltInImageWhenNoFileOrNoSuchFileOrADirectory) {
  for (const std::string name : {"", "/nonexistent/image.bin", "/tmp"}) {
    Loader l;
    ASSERT_TRUE(l.fw.LoadImage(name)) << name;
    TFirmHeader h;
    l.fw.GetHeader(h);
    EXPECT_EQ(h.Source, 1);
    EXPECT_EQ(h.FileName, "");
    EXPECT_EQ(h.Version, "1.02");
    EXPECT_EQ(h.FormatVersion, "09");
    EXPECT_EQ(h.Day, 16);
    EXPECT_EQ(h.Month, 12);
    // Years count from 2000, so 26 is 2026.
    EXPECT_EQ(h.Year, 26);
    ASSERT_TRUE(l.fw.Image());
    EXPECT_GT(l.fw.Image()->Records.size(), 1000u);
    EXPECT_EQ(l.fw.Image()->Header.Version, "1.02");
    EXPECT_TRUE(l.sink.shown.empty());
  }
}

TEST(Loader, FileImageHeaderFieldsAndRecordsAsStored) {
  PlainRecord r0{kRecordTypeData, 0x001000, {1, 2, 3}};
  PlainRecord r1{kRecordTypeLast, 0x001003, {}};
  const ByteString rec0 = StoredRecord(r0, 0xA1B2), rec1 = StoredRecord(r1, 0x0102);
  Loader l;
  ASSERT_TRUE(l.Load(ImageHead(" v2.5\t", kJan2010) + rec0 + rec1, "name with blanks.img"));
  TFirmHeader h;
  l.fw.GetHeader(h);
  EXPECT_EQ(h.Source, 0);
  EXPECT_EQ(h.FileName, l.path);
  EXPECT_EQ(h.Version, "v2.5");
  EXPECT_EQ(h.DateText, kJan2010);
  EXPECT_EQ(h.Day, 1);
  EXPECT_EQ(h.Month, 1);
  EXPECT_EQ(h.Year, 10);
  ASSERT_TRUE(l.fw.Image());
  const std::vector<TLDane>& Records = l.fw.Image()->Records;
  ASSERT_EQ(Records.size(), 2u);
  EXPECT_EQ(Records[0].Seed, 0xA1B2);
  // The two seed bytes go to Seed and the rest stays scrambled in Data, which is N + 7 bytes long
  // for N data bytes: 10 for the three of r0.
  EXPECT_EQ(Records[0].Data, rec0.substr(2));
  EXPECT_EQ(Records[0].Data.size(), 10u);
  EXPECT_EQ(Records[1].Seed, 0x0102);
  EXPECT_EQ(Records[1].Data.size(), 7u);  // N = 0: 9 bytes in the image
}

TEST(Loader, FileNameIsCutAfter255Characters) {
  Loader l;
  // The name alone stays under the 255 bytes that common file systems allow for one name; the
  // folder in front takes the whole path past 255.
  ASSERT_TRUE(l.Load(ImageHead("1.0", kJan2010), std::string(250, 'n')));
  ASSERT_GT(l.path.size(), 255u);
  EXPECT_EQ(l.fw.Header.FileName, l.path.substr(0, 255));
  EXPECT_EQ(l.fw.Header.Source, 0);
}

TEST(Loader, RefusesAFileLargerThan32MiBBeforeParsingIt) {
  // Valid images of repeated records: the limit alone decides.
  const size_t limit = 32u << 20;
  const ByteString full = StoredRecord({kRecordTypeData, 0x100, std::vector<uint8_t>(255, 0x5A)}, 0x1357);
  ASSERT_EQ(full.size(), 264u);
  ByteString image = ImageHead("1.0", kJan2010);
  // The head takes 60 bytes, so (33554432 - 60) / 264 gives 127099 full records and leaves 236
  // bytes. Less the 9 bytes a record needs without data, rest is 227, which still fits the 255
  // data bytes used in a full record.
  const size_t fullCount = (limit - image.size()) / full.size();
  image.reserve(limit + 16);
  for (size_t i = 0; i < fullCount; ++i) image += full;
  const size_t rest = limit - image.size() - 9;
  image += StoredRecord({kRecordTypeData, 0x200, std::vector<uint8_t>(rest, 0x11)}, 0x2468);
  ASSERT_EQ(image.size(), limit);
  const ByteString tail = StoredRecord({kRecordTypeLast, 0x300, {}}, 0x0F0F);

  // The cases refer to the 32 MiB image instead of copying it. The empty ByteString lives as long
  // as the array, since brace initialisation of an aggregate extends a temporary bound to a
  // reference member.
  struct Case {
    const char* what;
    const ByteString& head;
    const ByteString& more;
    bool loads;
  } cases[] = {
      {"exactly 32 MiB", image, ByteString(), true},
      {"32 MiB and 9 bytes", image, tail, false},
  };
  for (const Case& c : cases) {
    Loader l;
    EXPECT_EQ(l.Load(c.head + c.more), c.loads) << c.what;
    EXPECT_EQ(l.sink.shown, c.loads ? std::vector<std::string>{}
                                    : std::vector<std::string>{"Selected file is not valid"})
        << c.what;
    // A refused file leaves no image behind.
    EXPECT_EQ(l.fw.Image() ? l.fw.Image()->Records.size() : 0u, c.loads ? fullCount + 1 : 0u) << c.what;
  }
}

TEST(Loader, ExactlyTheHeaderGivesNoRecords) {
  Loader l;
  const ByteString head = ImageHead("1.0", kJan2010);
  // Two key bytes and the 58 of the header; the file ends where the first record would start.
  ASSERT_EQ(head.size(), 60u);
  EXPECT_TRUE(l.Load(head));
  ASSERT_TRUE(l.fw.Image());
  EXPECT_TRUE(l.fw.Image()->Records.empty());
}

TEST(Loader, YearBefore2000Wraps) {
  Loader l;
  ASSERT_TRUE(l.Load(ImageHead("1.0", "946684799")));  // 1999-12-31 23:59:59
  // The year is 1999 - 2000 = -1, held in 16 unsigned bits as 65535. Month and day are not
  // affected.
  EXPECT_EQ(l.fw.Header.Year, 65535);
  EXPECT_EQ(l.fw.Header.Month, 12);
  EXPECT_EQ(l.fw.Header.Day, 31);
}

TEST(Loader, RefusesBadImages) {
  ByteString alteredHeader = ImageHead("1.0", kJan2010);
  // The index lies past the two key bytes, so the flipped bit is in the scrambled header and the
  // key stays as it was.
  alteredHeader[5] = static_cast<char>(alteredHeader[5] ^ 0x01);
  const ByteString good = StoredRecord({kRecordTypeLast, 0, {9, 8, 7}}, 0x3333);
  ByteString badSum = good;
  badSum[7] = static_cast<char>(badSum[7] ^ 0x10);  // a data byte: checksum no longer holds
  struct Case {
    const char* what;
    ByteString image;
    bool message;
  } cases[] = {
      {"header byte altered", alteredHeader, true},
      {"short file", ImageHead("1.0", kJan2010).substr(0, 30), true},
      {"format version 10", ImageHead("1.0", kJan2010, "10"), false},
      {"record checksum wrong", ImageHead("1.0", kJan2010) + badSum, true},
      {"record cut short", ImageHead("1.0", kJan2010) + good.substr(0, good.size() - 1), true},
      {"record of a lone key byte", ImageHead("1.0", kJan2010) + good + "\x01", true},
  };
  for (const Case& c : cases) {
    Loader l;
    // A good image goes in first, so that the check for no image below proves the refusal cleared
    // it. It also shows no message, so the one counted afterwards comes from the refused image.
    ASSERT_TRUE(l.Load(ImageHead("1.0", kJan2010) + good));
    EXPECT_FALSE(l.Load(c.image)) << c.what;
    EXPECT_EQ(l.sink.shown, c.message ? std::vector<std::string>{"Selected file is not valid"}
                                      : std::vector<std::string>{})
        << c.what;
    EXPECT_FALSE(l.fw.Image()) << c.what << ": a refused image leaves no lines to send, not the ones before";
  }
}

TEST(Loader, BuildTimeThatIsNoNumberThrows) {
  // The build time is converted before the format version is looked at.
  const std::pair<std::string, std::string> cases[] = {{"", "09"}, {"12ab", "09"}, {"12ab", "10"}};
  for (const auto& [time, format] : cases) {
    Loader l;
    EXPECT_THROW(l.Load(ImageHead("1.0", time, format)), ImageConversionError) << time << " " << format;
    // The version is already in the header when the exception leaves LoadImage, so a caller that
    // catches it finds the header partly filled.
    EXPECT_EQ(l.fw.Header.Version, "1.0");
    EXPECT_TRUE(l.sink.shown.empty());
  }
}

TEST(Loader, UnixToDateTime) {
  // Day numbers with the time as a fraction: the Unix epoch is day 25569 and 43200 seconds add
  // half a day. 1262304000 / 86400 is 14610 days, which gives 40179.
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(UnixToDateTime(43200), 25569.5);
  const CivilDate d = DateTimeToCivil(UnixToDateTime(1262304000));
  EXPECT_EQ(d.Year, 2010);
  EXPECT_EQ(d.Month, 1u);
  EXPECT_EQ(d.Day, 1u);
}

// The header's build time is read as every number is (tools/numbers.h),
// with a sign allowed in front; an image whose time is none is refused.
TEST(Loader, TheBuildTimeIsAWholeDecimalNumber) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"1262304000", 1262304000},  {"+1262304000", 1262304000}, {"01262304000", 1262304000},
      {"-86400", -86400},          {"+-86400", std::nullopt},  {"0x10", std::nullopt},
      {"1262304000x", std::nullopt}, {"12 62", std::nullopt},  {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildTimeSeconds(c.text), c.seconds) << c.text;
    const ByteString image = ImageHead("1.0", c.text);
    const ParsedImage parsed = ParseImage({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    // Just the build time verdict is compared. The image is a header without records, so no record
    // can be the cause of a refusal.
    EXPECT_EQ(parsed.Result != ParsedImage::Verdict::BadBuildTime, c.seconds.has_value()) << c.text;
  }
}
