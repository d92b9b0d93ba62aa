#pragma once
// For the tests that run velt-flash as its own program: velt-bus-sim as its
// own program, unpaced (no answer delay, no erase time), with the cards and
// options given; and a small image as a file (40 program lines, firmware
// 3.05) with the flash ranges the simulator reports for a card holding it.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "firmware/image_writer.h"
#include "sim/flash.h"
#include "support/sim_process.h"
#include "support/small_image.h"

namespace velt::testing {

class FastSimBus : public SimProcess {
 public:
  explicit FastSimBus(const std::vector<std::string>& Cards)
      : SimProcess(std::string(VELT_BINARY_DIR) + "/velt-bus-sim", With(Cards)) {}

 private:
  static std::vector<std::string> With(const std::vector<std::string>& Cards) {
    std::vector<std::string> all = {"--fast", "--answer-delay", "0", "--erase-ms", "0"};
    all.insert(all.end(), Cards.begin(), Cards.end());
    return all;
  }
};

struct SmallImageFile {
  SmallImageFile() {
    const SmallImage img = MakeSmallImage(40);
    ByteString bytes;
    std::string why;
    BuildImage(img.Data, {"3.05", 1798070400, 32, 77}, bytes, why);
    path = "/tmp/velt-flash-image-" + std::to_string(::getpid()) + ".img";
    std::ofstream(path, std::ios::binary) << bytes;
    for (const auto& s : img.Data.Segments()) {
      char r[96];
      std::snprintf(r, sizeof r, "{\"start\": \"0x%06X\", \"length\": %zu, \"crc32\": \"%08X\"}", s.Address,
                    s.Bytes.size(), sim::Crc32(s.Bytes.data(), s.Bytes.size()));
      ranges += (ranges.empty() ? "" : ", ") + std::string(r);
    }
    ranges = "\"ranges\": [" + ranges + "]";
  }
  ~SmallImageFile() { std::remove(path.c_str()); }
  SmallImageFile(const SmallImageFile&) = delete;
  SmallImageFile& operator=(const SmallImageFile&) = delete;
  std::string path, ranges;
};

}  // namespace velt::testing
