#pragma once
// velt-image's command line: the command and what it works on.
#include <cstdint>
#include <string>

#include "cli/pack_input.h"
#include "firmware/image_writer.h"

namespace velt::image {

struct ImageRequest {
  std::string Command;  // "pack", "inspect" or "unpack"
  std::string Input;    // pack's INPUT; the image FILE of inspect and unpack
  std::string Out;      // -o of pack and unpack
  ImageOptions Image;   // pack: the header's version and build time, line size, seed
  uint32_t Base = 0;    // pack: where raw bytes load
  InputFormat Format = InputFormat::Auto;
};

// Reads the command line into Out. -1 when the program goes on; otherwise
// its exit code (0 after --help or --version, 2 after a usage error).
int ReadImageCommandLine(int Argc, char** Argv, ImageRequest& Out);

}  // namespace velt::image
