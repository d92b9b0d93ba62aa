// The image tool as an operator runs it: exit codes, messages, files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_program.h"

namespace {

velt::testing::ProgramRun Tool(const std::string& args) { return velt::testing::RunProgram("velt-image", args); }

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ImageTool : public ::testing::Test {
 protected:
  void SetUp() override {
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
  ASSERT_EQ(Tool("pack " + hex + " -o " + img + " --version 1.02 --date 2026-12-16 --seed 1").code, 0);
  const velt::testing::ProgramRun r = Tool("inspect " + img);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("version:         1.02"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2026-12-16T00:00:00Z"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("payload bytes:   200704"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x038000 .. 0x038FFF"), std::string::npos) << r.out;
  ASSERT_EQ(Tool("unpack " + img + " -o " + back).code, 0);
  EXPECT_EQ(Slurp(back), Slurp(hex));
  // The same build inputs give the image that the programs carry.
  EXPECT_EQ(Slurp(img), Slurp(std::string(VELT_BINARY_DIR) + "/demo-firmware.img"));
}

TEST_F(ImageTool, RawBinaryAtBase) {
  std::ofstream(dir + "/fw.bin", std::ios::binary) << std::string(1000, 'x');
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
  img[img.size() / 2] = static_cast<char>(img[img.size() / 2] ^ 0x5A);
  std::ofstream(dir + "/bad.img", std::ios::binary) << img;
  const velt::testing::ProgramRun r = Tool("inspect " + dir + "/bad.img");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("bad.img: not a valid image: record"), std::string::npos) << r.out;
}

TEST_F(ImageTool, UsageErrorsPrintUsage) {
  for (const std::string args : {"", "pack", "frobnicate x", "pack a.hex -o x.img", "inspect",
                                 "pack a.hex -o x --version 1 --line-size 300"}) {
    const velt::testing::ProgramRun r = Tool(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << args;
  }
}

TEST(DemoFirmware, CommittedFileMatchesItsGenerator) {
  char d[] = "/tmp/velt-demo-XXXXXX";
  const std::string dir = ::mkdtemp(d);
  const std::string out = dir + "/demo.hex";
  ASSERT_EQ(std::system((std::string(VELT_BINARY_DIR) + "/resources/make-demo-firmware " + out).c_str()), 0);
  EXPECT_TRUE(Slurp(out) == Slurp(std::string(VELT_SOURCE_DIR) + "/resources/demo-firmware.hex"));
  std::system(("rm -rf " + dir).c_str());
}
