// The image tool as an operator runs it: exit codes, messages, files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "firmware/image_fixture.h"
#include "firmware/intel_hex.h"
#include "support/run_program.h"

namespace {

using velt::testing::ProgramRun;

// The result carries the exit code in code and the text the tool printed in out; the tests look
// for errors and warnings in out as well as for normal results.
ProgramRun Tool(const std::string& args) { return velt::testing::RunProgram("velt-image", args); }

// Binary mode keeps the bytes as stored, so images and text compare exactly. A file that cannot be
// opened gives an empty string rather than an error, so check the tool's exit code before relying
// on a comparison.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test gets its own fixture object and therefore its own fresh directory, so fixed names such
// as out.img cannot clash between tests.
class ImageTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char d[] = "/tmp/velt-image-XXXXXX";
    dir = ::mkdtemp(d);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  // Writes Text to dir/Name; returns the path.
  std::string Put(const std::string& Name, const std::string& Text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // tool is started on the path.
    std::ofstream(dir + "/" + Name, std::ios::binary) << Text;
    return dir + "/" + Name;
  }
  std::string dir;
};

// Intel HEX of 32 bytes at 0x000100 that begin with the identity block of
// version Digits, or with other bytes when Digits is empty.
std::string FirmwareHex(const std::string& Digits, uint32_t Address = 0x100) {
  // With three digits the block is 6 + 3 + 8 = 17 bytes, the same length as the run of 'z'. Both
  // variants thus have identical padding and size and differ only in whether the block is there.
  std::string bytes = Digits.empty() ? std::string(17, 'z') : "VELTFW" + Digits + "16122026";
  bytes.resize(32, '\x5A');
  velt::Payload p;
  p.Add(Address, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::ostringstream hex;
  velt::WriteIntelHex(hex, p);
  return hex.str();
}

bool Has(const std::string& Out, const std::string& Part) { return Out.find(Part) != std::string::npos; }

}  // namespace

TEST_F(ImageTool, PackInspectUnpackRoundTrip) {
  const std::string hex = std::string(VELT_SOURCE_DIR) + "/resources/demo-firmware.hex";
  const std::string img = dir + "/demo.img", back = dir + "/back.hex";
  // Date and seed are fixed because the image is compared byte for byte with a prebuilt one at the
  // end; a changed option here breaks that comparison.
  ASSERT_EQ(Tool("pack " + hex + " -o " + img + " --version 1.02 --date 2026-12-16 --seed 1").code, 0);
  const velt::testing::ProgramRun r = Tool("inspect " + img);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("version:         1.02"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2026-12-16T00:00:00Z"), std::string::npos) << r.out;
  // 200704 is 0x31000: the 4096 bytes of the range at 0x038000 checked next, plus 0x30000 bytes
  // elsewhere.
  EXPECT_NE(r.out.find("payload bytes:   200704"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x038000 .. 0x038FFF"), std::string::npos) << r.out;
  ASSERT_EQ(Tool("unpack " + img + " -o " + back).code, 0);
  // This compares text, not just payload, so the demo file has to keep the same record layout that
  // unpack writes.
  EXPECT_EQ(Slurp(back), Slurp(hex));
  // The same build inputs give the image that the programs carry.
  EXPECT_EQ(Slurp(img), Slurp(std::string(VELT_BINARY_DIR) + "/demo-firmware.img"));
}

TEST_F(ImageTool, RawBinaryAtBase) {
  std::ofstream(dir + "/fw.bin", std::ios::binary) << std::string(1000, 'x');
  // 1000 bytes at 255 per record make three full records (765 bytes) and one of 235, hence 4. The
  // last byte lies at 0x8000 + 999 = 0x83E7.
  ASSERT_EQ(Tool("pack " + dir + "/fw.bin -o " + dir + "/a.img --version 7 --unix 0 --base 0x8000 --line-size 255").code, 0);
  const velt::testing::ProgramRun r = Tool("inspect " + dir + "/a.img");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("records:         4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x008000 .. 0x0083E7"), std::string::npos) << r.out;
}

TEST_F(ImageTool, BadInputNamesFileAndLineAndLeavesNothing) {
  // The first line is a complete end-of-file record, so the reader has to get past a valid line
  // and name the second. Only the line number is pinned, not the wording of the reason.
  std::ofstream(dir + "/bad.hex") << ":00000001FF\n:0400100001020304E3\n";
  const velt::testing::ProgramRun r = Tool("pack " + dir + "/bad.hex -o " + dir + "/out.img --version 1");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("bad.hex: line 2:"), std::string::npos) << r.out;
  EXPECT_EQ(::access((dir + "/out.img").c_str(), F_OK), -1);
}

TEST_F(ImageTool, CorruptedImageIsRefusedWithReason) {
  std::string img = Slurp(std::string(VELT_BINARY_DIR) + "/demo-firmware.img");
  // XOR with a nonzero value always changes the byte, whatever it was, and leaves the file length
  // alone. The middle of the file falls among the records, which is why the expected reason names
  // one.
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
  // One byte above the limit of 32 MiB, so the test pins the boundary itself. Extending the empty
  // file by truncate sets its size without writing data.
  ASSERT_EQ(::truncate((dir + "/big.img").c_str(), (32 << 20) + 1), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir + "/big.img", "big.img: is larger than 32 MiB"},
      {dir, ": is a directory"},
      {dir + "/none.img", "none.img: cannot be read: No such file or directory"},
  };
  for (const auto& [file, shown] : cases) {
    // Both commands must refuse the same file with the same reason; the shared output path is
    // checked once after the loops.
    for (const std::string& cmd : {"inspect " + file, "unpack " + file + " -o " + dir + "/out.hex"}) {
      const ProgramRun r = Tool(cmd);
      EXPECT_EQ(r.code, 2) << cmd;
      EXPECT_NE(r.out.find(shown), std::string::npos) << cmd << ": " << r.out;
    }
  }
  EXPECT_EQ(::access((dir + "/out.hex").c_str(), F_OK), -1);
}

TEST_F(ImageTool, UsageErrorsPrintUsage) {
  // The cases are no command, missing arguments, an unknown command, a missing --version and a
  // line size above 255. The test creates no a.hex, yet usage is expected and not a read error, so
  // options are judged before the input is opened.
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
  std::vector<uint8_t> first(16);
  // The values 1 to 16 never equal 0xAA, so the unpacked bytes show which record they came from.
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i + 1);
  const std::vector<uint8_t> later(8, 0xAA), last{1, 2, 3, 4};
  // The first record covers 0x1000..0x100F and the second 0x100C..0x1013, so they share 4 bytes.
  // The records store 16 + 8 + 4 = 28 bytes, but only 24 distinct addresses are filled, and that
  // is the count inspect must show.
  std::ofstream(dir + "/over.img", std::ios::binary)
      << ImageHead("1.0", "0") + StoredRecord({kRecordTypeData, 0x1000, first}, 0x1111) +
             StoredRecord({kRecordTypeData, 0x100C, later}, 0x2222) +
             StoredRecord({kRecordTypeLast, 0x2000, last}, 0x3333);

  const ProgramRun r = Tool("inspect " + dir + "/over.img");
  EXPECT_EQ(r.code, 0) << r.out;
  // The newline belongs to the pattern: without it, 240 would match too.
  EXPECT_NE(r.out.find("payload bytes:   24\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x001000 .. 0x001013 (20 bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("overlap:         0x00100C .. 0x00100F (4 bytes)"), std::string::npos) << r.out;

  const ProgramRun u = Tool("unpack " + dir + "/over.img -o " + dir + "/back.hex");
  EXPECT_EQ(u.code, 0) << u.out;
  EXPECT_NE(u.out.find("overlap"), std::string::npos) << u.out;
  // The expected content lets the later record win: only the first 12 bytes of the first record
  // survive, then all 8 of the second follow from 0x100C.
  Payload card;
  card.Add(0x1000, first.data(), 12);
  card.Add(0x100C, later.data(), later.size());
  card.Add(0x2000, last.data(), last.size());
  std::ostringstream hex;
  WriteIntelHex(hex, card);
  EXPECT_EQ(Slurp(dir + "/back.hex"), hex.str());
}

TEST_F(ImageTool, NumbersAreDecimalOrHexAndDatesMustExist) {
  // Thirty bytes tell the readings of a number apart: 010 as decimal ten gives 3 records, while
  // octal eight would give 4 (8 + 8 + 8 + 6). For --base the last address is base + 29, so 10 ends
  // at 0x27 and 0x10 at 0x2D.
  std::ofstream(dir + "/fw.bin", std::ios::binary) << std::string(30, 'x');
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
    // The path is reused, so an image left by the previous case would make the check for a refused
    // pack fail.
    std::remove(img.c_str());
    const ProgramRun p = Tool("pack " + dir + "/fw.bin -o " + img + " --version 1 " + c.options);
    if (!c.shown) {
      // A malformed number or an impossible date counts as a usage error: code 2, usage text and
      // no image. Leap years follow the Gregorian rule, so 2000-02-29 passes and 2100-02-29 does
      // not.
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

TEST_F(ImageTool, TheFormatFollowsTheOptionThenTheNameThenTheContent) {
  const std::string hex = FirmwareHex("102");
  // The leading ':' makes it look like Intel HEX. Under a neutral name it is packed as raw bytes
  // with a note, but under a .HEX name or --format hex it is an error.
  const std::string notHex = ":this is no Intel HEX\n";
  const std::string asHex = "32 payload bytes at 0x000100..0x00011F";
  // Read as raw binary, the HEX text itself is the payload, so the byte count is the file's size
  // and the address starts at 0.
  const std::string asBin = std::to_string(hex.size()) + " payload bytes at 0x000000..";
  const std::string noteHex = "its content is Intel HEX and is read as such";
  const std::string noteBin = "begins with ':' but is not Intel HEX (line 1:";
  struct Case {
    const char* name;
    // Chooses what is written under name: the valid HEX text when true, notHex when false.
    bool hexContent;
    const char* options;
    int code;
    std::string shown, note;  // note: empty when none may be shown
  } cases[] = {
      {"FW.HEX", true, "", 0, asHex, ""},
      {"fw.Hex", true, "", 0, asHex, ""},
      {"fw.IHX", true, "", 0, asHex, ""},
      {"fw.txt", true, "", 0, asHex, noteHex},
      {"fw", true, "", 0, asHex, noteHex},
      {"fw.bin", true, "--format bin", 0, asBin, ""},
      {"FW.HEX", true, "--format bin", 0, asBin, ""},
      {"fw.bin", true, "--format hex", 0, asHex, ""},
      {"fw.dat", false, "", 0, std::to_string(notHex.size()) + " payload bytes at 0x000000..", noteBin},
      {"fw.dat", false, "--format hex", 2, "fw.dat: line 1:", ""},
      {"FW.HEX", false, "", 2, "FW.HEX: line 1:", ""},
      {"fw.bin", true, "--format elf", 2, "--format: elf not in {hex,bin}", ""},
  };
  for (const Case& c : cases) {
    const std::string in = Put(c.name, c.hexContent ? hex : notHex), img = dir + "/out.img";
    std::remove(img.c_str());
    const ProgramRun r = Tool("pack " + in + " -o " + img + " --version 1.02 " + c.options);
    const std::string what = std::string(c.name) + " " + c.options + ": " + r.out;
    EXPECT_EQ(r.code, c.code) << what;
    EXPECT_TRUE(Has(r.out, c.shown)) << what;
    // Searches for either note, so a case without one fails if any of the two appears; which note
    // it is gets checked below.
    EXPECT_EQ(Has(r.out, noteHex) || Has(r.out, "but is not Intel HEX"), !c.note.empty()) << what;
    if (!c.note.empty()) {
      EXPECT_TRUE(Has(r.out, c.note)) << what;
    }
    // An image must exist exactly when the pack succeeded, so refused cases are checked for
    // leftovers too.
    EXPECT_EQ(::access(img.c_str(), F_OK) == 0, c.code == 0) << what;
    std::remove(in.c_str());
  }
}

TEST_F(ImageTool, ASuccessfulPackSaysWhatItMadeInOneLine) {
  const std::string first = FirmwareHex("102");
  // The end-of-file record is cut from the first text so that the joined file has just one, at its
  // very end. The result is a single HEX file with two separate ranges.
  const std::string two = Put("two.hex", first.substr(0, first.rfind(":00000001FF")) + FirmwareHex("", 0x8000));
  // Each 32-byte block splits into two records of 16, giving 4 records and 64 bytes.
  const ProgramRun r = Tool("pack " + two + " -o " + dir + "/out.img --version 1.02 --line-size 16");
  EXPECT_EQ(r.code, 0) << r.out;
  // The whole output is compared, so any extra line fails. The header version agrees with the
  // identity block's 102, so no warning is due.
  EXPECT_EQ(r.out, dir + "/out.img: 4 records, 64 payload bytes at 0x000100..0x00011F, 0x008000..0x00801F,"
                         " version 1.02\n");
}

TEST_F(ImageTool, WhatCannotBeReadOrWrittenIsNamedWithItsReason) {
  // The directory has a .hex name, so it serves both as an input that looks right by name and as
  // an output that cannot be written.
  const std::string hex = Put("fw.hex", FirmwareHex("102"));
  ::mkdir((dir + "/sub.hex").c_str(), 0700);
  struct Case {
    std::string args, shown;
  } cases[] = {
      {"pack " + dir + " -o " + dir + "/o.img --version 1", ": is a directory"},
      {"pack " + dir + "/sub.hex -o " + dir + "/o.img --version 1", "sub.hex: is a directory"},
      {"pack " + dir + "/none.hex -o " + dir + "/o.img --version 1", "none.hex: cannot be read: No such file"},
      {"pack " + hex + " -o " + dir + "/sub.hex --version 1", "sub.hex: cannot write it: Is a directory"},
      {"inspect " + dir + "/none.img", "verdict:         invalid: cannot be read: No such file or directory"},
      {"inspect " + dir, "verdict:         invalid: is a directory"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Tool(c.args);
    EXPECT_EQ(r.code, 2) << c.args << ": " << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << c.args << ": " << r.out;
    // These failures share exit code 2 with usage errors, but the command line was well formed, so
    // usage text must not appear.
    EXPECT_FALSE(Has(r.out, "usage:")) << c.args;
  }
  EXPECT_EQ(::access((dir + "/o.img").c_str(), F_OK), -1);
}

TEST_F(ImageTool, InspectShowsTheVersionTheCardsWillReportAndWarnsWhenTheHeaderSaysOther) {
  const std::string warning = "warning:         the header says version ";
  struct Case {
    std::string hex, version, reported;
    bool warned;
  } cases[] = {
      {FirmwareHex("102"), "1.02", "card reports:    version 1.02, date 16122026 (identity block at 0x000100)", false},
      {FirmwareHex("207"), "1.02", "card reports:    version 2.07, date 16122026", true},
      {FirmwareHex("102"), "v1.02", "card reports:    version 1.02", true},
      {FirmwareHex(""), "1.02", "card reports:    not known (no identity block at 0x000100)", false},
      {FirmwareHex("102", 0x104), "1.02", "card reports:    not known", false},
  };
  for (const Case& c : cases) {
    const std::string img = dir + "/out.img";
    const ProgramRun p = Tool("pack " + Put("fw.hex", c.hex) + " -o " + img + " --version " + c.version);
    ASSERT_EQ(p.code, 0) << p.out;
    // The mismatch is announced already by pack, but it stays a warning: the exit code is 0 and
    // the image is written.
    EXPECT_EQ(Has(p.out, "velt-image: warning: the header says version " + c.version), c.warned) << p.out;
    const ProgramRun r = Tool("inspect " + img);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Has(r.out, c.reported)) << r.out;
    EXPECT_EQ(Has(r.out, warning + c.version + " but the firmware's identity block says"), c.warned) << r.out;
  }
}

// Uses no fixture, so it makes and removes its own directory.
TEST(DemoFirmware, CommittedFileMatchesItsGenerator) {
  char d[] = "/tmp/velt-demo-XXXXXX";
  const std::string dir = ::mkdtemp(d);
  const std::string out = dir + "/demo.hex";
  ASSERT_EQ(std::system((std::string(VELT_BINARY_DIR) + "/resources/make-demo-firmware " + out).c_str()), 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts, as EXPECT_EQ
  // would.
  EXPECT_TRUE(Slurp(out) == Slurp(std::string(VELT_SOURCE_DIR) + "/resources/demo-firmware.hex"));
  std::system(("rm -rf " + dir).c_str());
}
