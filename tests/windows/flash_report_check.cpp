// After an update on the simulated bus: does the simulator's report show the
// image in the flash of each card named?
//   flash-report-check IMAGE REPORT ADDRESS...
// Exit 0 when every named card's flash ranges (start, length, CRC-32) are
// those of the image's payload; 1 otherwise, with what differs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/image_info.h"
#include "sim/flash.h"

using namespace velt;

namespace {

std::string ReadAll(const char* Path) {
  std::ifstream f(Path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The ranges as the simulator's report writes them.
std::string RangesOf(const Payload& Data) {
  std::string ranges;
  for (const Segment& s : Data.Segments()) {
    char r[96];
    std::snprintf(r, sizeof r, "{\"start\": \"0x%06X\", \"length\": %zu, \"crc32\": \"%08X\"}", s.Address,
                  s.Bytes.size(), sim::Crc32(s.Bytes.data(), s.Bytes.size()));
    ranges += (ranges.empty() ? "" : ", ") + std::string(r);
  }
  return "\"ranges\": [" + ranges + "]";
}

std::string CardPart(const std::string& Report, const std::string& Address) {
  const std::string key = "{\"address\": " + Address + ",";
  const size_t at = Report.find(key);
  if (at == std::string::npos) return "";
  return Report.substr(at, Report.find("{\"address\": ", at + 1) - at);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: flash-report-check IMAGE REPORT ADDRESS...\n";
    return 2;
  }
  const std::string image = ReadAll(argv[1]);
  const ParsedImage parsed = ParseImage({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
  if (parsed.Result != ParsedImage::Verdict::Valid) {
    std::cerr << argv[1] << ": not a valid image (" << parsed.Reason << ")\n";
    return 2;
  }
  const std::string expected = RangesOf(PayloadOf(parsed.Records));
  const std::string report = ReadAll(argv[2]);
  int failed = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string card = CardPart(report, argv[i]);
    if (card.find(expected) != std::string::npos) continue;
    ++failed;
    std::cerr << "card " << argv[i] << ": the flash does not hold the image\n  expected " << expected
              << "\n  report   " << (card.empty() ? "(no such card)" : card) << "\n";
  }
  return failed ? 1 : 0;
}
