/*
 * Checks how program arguments become an image file, a port name and a note of the first unusable
 * path, and how a raw command line is cut into arguments. The first test makes two real files in a
 * temporary directory, because a P= value counts only when it names a file; it then turns port
 * names into device paths. The second test feeds whole lines to the splitter and needs no files.
 */
#include "app/model/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

using namespace velt;

TEST(CommandLine, ImageAndPortArguments) {
  const std::string dir = velt::testing::MakeTempDir("velt-cl-");
  const std::string a = dir + "/first image.img", b = dir + "/second.img";
  // Empty files are enough: the parser accepts a path that names a file, whatever the file holds.
  std::fclose(std::fopen(a.c_str(), "w"));
  std::fclose(std::fopen(b.c_str(), "w"));
  // The last usable value wins and an unusable one leaves the earlier value alone: P=a then
  // P=missing keeps a. A directory counts as no file, and an empty P= is not reported.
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
      {{"C=COM12"}, "", "COM12"},
      {{"c=com12"}, "", "COM12"},
      {{"C=\\\\.\\COM12"}, "", "\\\\.\\COM12"},
      {{"C=\\\\.\\com12"}, "", "\\\\.\\COM12"},
      {{"C=COM", "C=COM0", "C=COMx", "C=COM+3", "C=\\\\.\\", "C=\\\\.\\12", "C=\\COM3"}, "", ""},
      // Decimal, as every program reads numbers: a leading zero is no octal,
      // and nothing but digits.
      {{"C=010"}, "", "COM10"},
      {{"C=COM010"}, "", "COM10"},
      {{"C=\\\\.\\com012"}, "", "\\\\.\\COM12"},
      {{"C=+3", "C= 3", "C=3 ", "C=0x3", "C=COM 3", "C=COM3x", "C=-3", "C=99999999999"}, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.FirmwareFile, c.file) << c.args[0];
    EXPECT_EQ(cl.PortName, c.port) << c.args[0];
    EXPECT_EQ(cl.NotAFile, c.notAFile) << c.args[0];
  }
  struct Device {
    std::string port, onLinux;  // Windows opens every name as it is
  } devices[] = {
      {"COM3", "/dev/ttyS2"},
      {"COM12", "/dev/ttyS11"},
      {"\\\\.\\COM12", "/dev/ttyS11"},
      {"/tmp/velt-bus", "/tmp/velt-bus"},
  };
  for (const Device& d : devices) {
#ifdef _WIN32
    EXPECT_EQ(PortDevicePath(d.port), d.port);
#else
    EXPECT_EQ(PortDevicePath(d.port), d.onLinux);
#endif
  }
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, SplitsAWholeLineAtBlanksOutsideQuotes) {
  // Quotes are dropped but keep the blanks inside them, and a tab separates as a space does. An
  // empty quoted pair still yields an empty argument, while a line of blanks yields none.
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"FlashVelt1PE.exe", {"FlashVelt1PE.exe"}},
      {"\"C:\\Program Files\\FlashVelt1PE.exe\" C=5", {"C:\\Program Files\\FlashVelt1PE.exe", "C=5"}},
      {"prog  P=\"my image.img\"\tC=3 ", {"prog", "P=my image.img", "C=3"}},
      {"prog P=a\\\"b c\"", {"prog", "P=a\\b c"}},  // no escape: the backslash stays
      {"prog \"\"", {"prog", ""}},
      {"  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}
