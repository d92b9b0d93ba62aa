// The image tool as an operator runs it: exit codes, messages, files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "firmware/image_fixture.h"
#include "firmware/intel_hex.h"
#include "support/run_program.h"

namespace {

using velt::testing::ProgramRun;

ProgramRun Tool(const std::string& args) { return velt::testing::RunProgram("velt-image", args); }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Gives each test a new directory of its own and removes it with its contents afterwards, so a
// test can assert that a refused command left no output file.
class ImageTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char d[] = "/tmp/velt-image-XXXXXX";
    dir = ::mkdtemp(d);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string dir;
};

}  // namespace

TEST_F(ImageTool, PackInspectUnpackRoundTrip) {
  const std::string hex = std::string(VELT_SOURCE_DIR) + "/resources/demo-firmware.hex";
  const std::string img = dir + "/demo.img", back = dir + "/back.hex";
  // Version, date and seed are all fixed, which the byte-for-byte comparison with the built demo
  // image at the end depends on.
  ASSERT_EQ(Tool("pack " + hex + " -o " + img + " --version 1.02 --date 2026-12-16 --seed 1").code, 0);
  const velt::testing::ProgramRun r = Tool("inspect " + img);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("version:         1.02"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2026-12-16T00:00:00Z"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("payload bytes:   200704"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x038000 .. 0x038FFF"), std::string::npos) << r.out;
  ASSERT_EQ(Tool("unpack " + img + " -o " + back).code, 0);
  // Compares the text, so unpack has to reproduce the record layout of the source file and not
  // just its data.
  EXPECT_EQ(Slurp(back), Slurp(hex));
  // The same build inputs give the image that the programs carry.
  EXPECT_EQ(Slurp(img), Slurp(std::string(VELT_BINARY_DIR) + "/demo-firmware.img"));
}

TEST_F(ImageTool, RawBinaryAtBase) {
  std::ofstream(dir + "/fw.bin", std::ios::binary) << std::string(1000, 'x');
  // 1000 bytes at 255 a record make three full records and one of 235, hence 4. The last address
  // is 0x8000 + 999 = 0x83E7.
  ASSERT_EQ(Tool("pack " + dir + "/fw.bin -o " + dir + "/a.img --version 7 --unix 0 --base 0x8000 --line-size 255").code, 0);
  const velt::testing::ProgramRun r = Tool("inspect " + dir + "/a.img");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("records:         4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x008000 .. 0x0083E7"), std::string::npos) << r.out;
}

TEST_F(ImageTool, BadInputNamesFileAndLineAndLeavesNothing) {
  std::ofstream(dir + "/bad.hex") << ":00000001FF\n:0400100001020304E3\n";
  const velt::testing::ProgramRun r = Tool("pack " + dir + "/bad.hex -o " + dir + "/out.img --version 1");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("bad.hex: line 2:"), std::string::npos) << r.out;
  EXPECT_EQ(::access((dir + "/out.img").c_str(), F_OK), -1);
}

TEST_F(ImageTool, CorruptedImageIsRefusedWithReason) {
  std::string img = Slurp(std::string(VELT_BINARY_DIR) + "/demo-firmware.img");
  // XOR with a non-zero value always changes the byte, whatever the image holds there. The message
  // expected below blames a record, so the middle of the file has to lie within the records.
  img[img.size() / 2] = static_cast<char>(img[img.size() / 2] ^ 0x5A);
  std::ofstream(dir + "/bad.img", std::ios::binary) << img;
  const velt::testing::ProgramRun r = Tool("inspect " + dir + "/bad.img");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("bad.img: not a valid image: record"), std::string::npos) << r.out;
}

TEST_F(ImageTool, InspectAndUnpackRefuseWhatIsNoImageFileWithoutReadingIt) {
  {
    std::ofstream big(dir + "/big.img", std::ios::binary);  // sparse: nothing to read
  }
  // One byte more than 32 MiB (33554432), the smallest size that must be refused. truncate extends
  // the file without writing data, and the block above has closed the stream by then.
  ASSERT_EQ(::truncate((dir + "/big.img").c_str(), (32 << 20) + 1), 0);
  // The text for the directory row starts at the colon, because the directory's name differs from
  // run to run.
  const std::pair<std::string, std::string> cases[] = {
      {dir + "/big.img", "big.img: is larger than 32 MiB"},
      {dir, ": is a directory"},
      {dir + "/none.img", "none.img: cannot be read: No such file or directory"},
  };
  for (const auto& [file, shown] : cases) {
    for (const std::string& cmd : {"inspect " + file, "unpack " + file + " -o " + dir + "/out.hex"}) {
      const ProgramRun r = Tool(cmd);
      EXPECT_EQ(r.code, 2) << cmd;
      EXPECT_NE(r.out.find(shown), std::string::npos) << cmd << ": " << r.out;
    }
  }
  // One check after the loop is enough, since every unpack above names the same output file.
  EXPECT_EQ(::access((dir + "/out.hex").c_str(), F_OK), -1);
}

TEST_F(ImageTool, UsageErrorsPrintUsage) {
  // The last entry is the only pack with a version, so what it tests is the line size of 300.
  // RawBinaryAtBase shows that 255 is accepted.
  for (const std::string args : {"", "pack", "frobnicate x", "pack a.hex -o x.img", "inspect",
                                 "pack a.hex -o x --version 1 --line-size 300"}) {
    const velt::testing::ProgramRun r = Tool(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << args;
  }
}

TEST_F(ImageTool, OverlappingRecordsAreCountedNamedAndUnpackedAsACardHoldsThem) {
  using namespace velt;
  using namespace velt::testing;
  // The first record fills 0x1000..0x100F and the second 0x100C..0x1013, so they share four bytes.
  // Together they cover 20 addresses, and the last record adds 4 at 0x2000, which gives the 24
  // payload bytes expected below.
  std::vector<uint8_t> first(16);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i + 1);
  const std::vector<uint8_t> later(8, 0xAA), last{1, 2, 3, 4};
  std::ofstream(dir + "/over.img", std::ios::binary)
      << ImageHead("1.0", "0") + StoredRecord({kRecordTypeData, 0x1000, first}, 0x1111) +
             StoredRecord({kRecordTypeData, 0x100C, later}, 0x2222) +
             StoredRecord({kRecordTypeLast, 0x2000, last}, 0x3333);

  const ProgramRun r = Tool("inspect " + dir + "/over.img");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("payload bytes:   24\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x001000 .. 0x001013 (20 bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("overlap:         0x00100C .. 0x00100F (4 bytes)"), std::string::npos) << r.out;

  const ProgramRun u = Tool("unpack " + dir + "/over.img -o " + dir + "/back.hex");
  // An overlap is reported but is no error: the exit code stays 0 and the file is written.
  EXPECT_EQ(u.code, 0) << u.out;
  EXPECT_NE(u.out.find("overlap"), std::string::npos) << u.out;
  Payload card;
  // Only the first 12 bytes of the first record go in, as those from 0x100C on are replaced by the
  // later record. Adding all 16 would make the next Add fail, because Add refuses overlaps.
  card.Add(0x1000, first.data(), 12);
  card.Add(0x100C, later.data(), later.size());
  card.Add(0x2000, last.data(), last.size());
  std::ostringstream hex;
  WriteIntelHex(hex, card);
  EXPECT_EQ(Slurp(dir + "/back.hex"), hex.str());
}

// The date rows cover both century rules: 2000 is a leap year because it divides by 400, 2100 is
// not. Month and day need two digits, and nothing may follow the date.
TEST_F(ImageTool, NumbersAreDecimalOrHexAndDatesMustExist) {
  std::ofstream(dir + "/fw.bin", std::ios::binary) << std::string(30, 'x');
  // A leading zero does not mean octal. With 30 bytes of input, "010" as ten gives 3 records,
  // while eight would give 4. As a base it is 0x0A, so the last byte is at 0x0A + 29 = 0x27.
  struct Case {
    const char* options;
    const char* shown;  // in inspect's output; nullptr: pack refuses
  } cases[] = {
      {"--line-size 010", "records:         3\n"},
      {"--line-size 08", "records:         4\n"},
      {"--line-size 0x0a", "records:         3\n"},
      {"--line-size 0X0A", "records:         3\n"},
      {"--base 010", "0x00000A .. 0x000027"},
      {"--base 0x10", "0x000010 .. 0x00002D"},
      {"--line-size 0x", nullptr},
      {"--line-size +10", nullptr},
      {"--line-size 1e1", nullptr},
      {"--line-size 0x1g", nullptr},
      {"--seed -1", nullptr},
      {"--date 2024-02-29", "2024-02-29T00:00:00Z"},
      {"--date 2000-02-29", "2000-02-29T00:00:00Z"},
      {"--date 2024-12-31", "2024-12-31T00:00:00Z"},
      {"--date 2024-02-31", nullptr},
      {"--date 2023-02-29", nullptr},
      {"--date 2100-02-29", nullptr},
      {"--date 2024-04-31", nullptr},
      {"--date 2024-4-30", nullptr},
      {"--date 2024-04-30x", nullptr},
  };
  for (const Case& c : cases) {
    const std::string img = dir + "/out.img";
    // All rows write to the same name. An image left by an accepted row would make the next
    // refused row look as if it had written one.
    std::remove(img.c_str());
    const ProgramRun p = Tool("pack " + dir + "/fw.bin -o " + img + " --version 1 " + c.options);
    if (!c.shown) {
      EXPECT_EQ(p.code, 2) << c.options;
      EXPECT_NE(p.out.find("usage:"), std::string::npos) << c.options << ": " << p.out;
      EXPECT_EQ(::access(img.c_str(), F_OK), -1) << c.options;
      continue;
    }
    ASSERT_EQ(p.code, 0) << c.options << ": " << p.out;
    const ProgramRun r = Tool("inspect " + img);
    EXPECT_EQ(r.code, 0) << c.options;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.options << ": " << r.out;
  }
}

// Fails when the generator or the committed hex file is changed without the other.
TEST(DemoFirmware, CommittedFileMatchesItsGenerator) {
  char d[] = "/tmp/velt-demo-XXXXXX";
  const std::string dir = ::mkdtemp(d);
  const std::string out = dir + "/demo.hex";
  ASSERT_EQ(std::system((std::string(VELT_BINARY_DIR) + "/resources/make-demo-firmware " + out).c_str()), 0);
  // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of both files.
  EXPECT_TRUE(Slurp(out) == Slurp(std::string(VELT_SOURCE_DIR) + "/resources/demo-firmware.hex"));
  std::system(("rm -rf " + dir).c_str());
}
