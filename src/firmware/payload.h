#pragma once
// Firmware payload: bytes at load addresses, as contiguous segments.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace velt {

struct Segment {
  uint32_t Address = 0;
  std::vector<uint8_t> Bytes;
  uint32_t End() const { return Address + static_cast<uint32_t>(Bytes.size()); }
};

// Addresses Address up to, not including, End.
struct Range {
  uint32_t Address = 0;
  uint32_t End = 0;
};

// Segments in address order; touching segments are merged.
class Payload {
 public:
  // False, and nothing added, when the bytes overlap bytes already present.
  bool Add(uint32_t Address, const uint8_t* Bytes, size_t Count);
  // Writes the bytes as a card's memory takes them: they replace bytes
  // already present. Returns the ranges that were already present, in
  // address order.
  std::vector<Range> Overwrite(uint32_t Address, const uint8_t* Bytes, size_t Count);
  std::vector<Segment> Segments() const;
  size_t Size() const;

 private:
  std::map<uint32_t, std::vector<uint8_t>> segs_;
};

}  // namespace velt
