#pragma once
// A simulated card's program memory: sparse, 24-bit addressed.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "firmware/payload.h"

namespace velt::sim {

uint32_t Crc32(const uint8_t* Data, size_t Count);

class Flash {
 public:
  void Erase() { pages_.clear(); }
  // False when a byte already written held another value (it is written anyway).
  bool Write(uint32_t Address, const uint8_t* Data, size_t Count);
  // The written bytes as contiguous segments, in address order.
  std::vector<Segment> Segments() const;
  size_t BytesWritten() const;
  // Count bytes from Address; false when any of them was never written.
  bool ReadBack(uint32_t Address, uint8_t* Out, size_t Count) const;

 private:
  static constexpr uint32_t kPage = 4096;
  struct Page {
    std::array<uint8_t, kPage> bytes{};
    std::array<bool, kPage> written{};
  };
  std::map<uint32_t, Page> pages_;
};

}  // namespace velt::sim
