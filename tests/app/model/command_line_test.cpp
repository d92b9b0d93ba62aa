#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

using namespace velt;

TEST(CommandLine, ImageAndPortArguments) {
  const std::string dir = velt::testing::MakeTempDir("velt-cl-");
  const std::string a = dir + "/first image.img", b = dir + "/second.img";
  std::fclose(std::fopen(a.c_str(), "w"));
  std::fclose(std::fopen(b.c_str(), "w"));
  struct Case {
    std::vector<std::string> args;
    std::string file, port;
    std::string notAFile = "";  // the first P= naming no file
  } cases[] = {
      {{"P=" + a}, a, ""},
      {{"p=" + a}, a, ""},
      {{"P="}, "", ""},
      {{"P=" + a, "P=" + b}, b, ""},
      {{"P=" + a, "P=" + dir + "/missing"}, a, "", dir + "/missing"},
      {{"P=" + dir + "/missing", "p=" + dir, "P=" + b}, b, "", dir + "/missing"},
      {{"p=" + dir}, "", "", dir},
      {{"C=3", "P=" + a, "x"}, a, "COM3"},
      {{"C=3"}, "", "COM3"},
      {{"c=/tmp/velt-bus"}, "", "/tmp/velt-bus"},
      {{"C=0", "C=x", "whatever"}, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.FirmwareFile, c.file) << c.args[0];
    EXPECT_EQ(cl.PortName, c.port) << c.args[0];
    EXPECT_EQ(cl.NotAFile, c.notAFile) << c.args[0];
  }
#ifdef _WIN32
  EXPECT_EQ(PortDevicePath("COM3"), "COM3");
#else
  EXPECT_EQ(PortDevicePath("COM3"), "/dev/ttyS2");
#endif
  EXPECT_EQ(PortDevicePath("/tmp/velt-bus"), "/tmp/velt-bus");
  std::filesystem::remove_all(dir);
}
