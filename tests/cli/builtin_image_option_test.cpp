// VELT_BUILTIN_IMAGE as a maker uses it: a build of the built-in image's
// library in a scratch folder (velt-image and embed-file taken from this
// build), with a valid image, a damaged one and a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using velt::testing::ProgramRun;

// Runs the project's own CMake configure and build as child processes in a temporary folder, then
// checks the exit code, the printed text and the generated files. Pack makes a valid image and
// Build tries an image as the built-in one. Slurp reads whole files in binary mode, so comparisons
// are byte for byte; a file that can't be opened reads as an empty string.
std::string Slurp(const fs::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class BuiltInImageOption : public ::testing::Test {
 protected:
  void SetUp() override { dir = velt::testing::MakeTempDir("velt-builtin-"); }
  void TearDown() override { fs::remove_all(dir); }

  // Configures a scratch build with Image as the built-in image; when that
  // works, builds the built-in image's library. Both steps' output.
  ProgramRun Build(const std::string& Image) {
    const std::string build = dir + "/build";
    const ProgramRun configured = velt::testing::RunCommand(
        std::string("'" VELT_CMAKE "' -S '" VELT_SOURCE_DIR "' -B '") + build + "' -G '" VELT_GENERATOR
        "' -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON"
        " -DVELT_HOST_BIN='" VELT_BINARY_DIR "' -DVELT_BUILTIN_IMAGE='" + Image + "'");
    // A failed configure is returned as it is, with its own code and output, and no build is
    // tried.
    if (configured.code != 0) return configured;
    ProgramRun built =
        velt::testing::RunCommand(std::string("'" VELT_CMAKE "' --build '") + build + "' --target velt_builtin_image");
    // The code is the build step's, but the output holds both steps, so a test finds its text
    // whichever step printed it.
    built.out = configured.out + built.out;
    return built;
  }

  std::string Pack(const std::string& Version) {
    const std::string out = dir + "/release.img";
    // The image always gets the same name, so a second call in one test replaces the first image.
    const ProgramRun packed = velt::testing::RunProgram(
        "velt-image", "pack '" VELT_SOURCE_DIR "/resources/demo-firmware.hex' -o '" + out + "' --version " + Version);
    EXPECT_EQ(packed.code, 0) << packed.out;
    return out;
  }

  std::string dir;
};

TEST_F(BuiltInImageOption, AValidImageIsBuiltInAsItIs) {
  const std::string image = Pack("3.33");
  const ProgramRun run = Build(image);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Built-in image: " + image), std::string::npos) << run.out;
  EXPECT_EQ(Slurp(dir + "/build/resources/builtin.img"), Slurp(image));
  const std::string embedded = Slurp(dir + "/build/resources/builtin_image.cpp");
  EXPECT_NE(embedded.find("BuiltInImage"), std::string::npos);
}

TEST_F(BuiltInImageOption, WhatIsNotAnImageStopsTheBuild) {
  const std::string damaged = Pack("3.33");
  std::string bytes = Slurp(damaged);
  // Half of the bytes are cut off, but the file still exists. It therefore gets past the "is not a
  // file" refusal that the other two cases meet, and is stopped by the check of its content.
  bytes.resize(bytes.size() / 2);
  std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
  fs::create_directory(dir + "/folder");
  struct Case {
    std::string image;
    std::string says;
  } cases[] = {
      {damaged, "Checking the image to build in"},
      {dir + "/folder", "is not a file"},
      {dir + "/missing.img", "is not a file"},
  };
  for (const Case& c : cases) {
    // Each case starts without the last one's CMake cache and generated files; otherwise the check
    // that builtin_image.cpp is absent could meet a leftover. On the first pass there is nothing
    // to remove, which is no error.
    fs::remove_all(dir + "/build");
    const ProgramRun run = Build(c.image);
    EXPECT_NE(run.code, 0) << c.image << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.image << "\n" << run.out;
    EXPECT_FALSE(fs::exists(dir + "/build/resources/builtin_image.cpp")) << c.image;
  }
}

}  // namespace
