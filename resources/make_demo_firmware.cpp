// Writes the demo firmware as Intel HEX to the file named by argv[1].
// The content is fixed: two address ranges of pseudo-random bytes with the
// identity block (see README.md in this folder) at 0x000100.
#include <cstdint>
#include <cstring>
#include <fstream>

#include "firmware/intel_hex.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  velt::Payload p;
  uint32_t x = 0x56454C54;  // xorshift32
  auto fill = [&](uint32_t addr, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x >> 24);
    }
    if (addr == 0) {
      const char ident[] = "VELTFW" "102" "16122026";
      std::memcpy(bytes.data() + 0x100, ident, sizeof ident - 1);
    }
    p.Add(addr, bytes.data(), bytes.size());
  };
  fill(0x000000, 0x30000);
  fill(0x038000, 0x1000);
  std::ofstream out(argv[1], std::ios::binary);
  velt::WriteIntelHex(out, p);
  return out ? 0 : 1;
}
