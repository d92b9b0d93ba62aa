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

// Segments in address order; touching segments are merged.
class Payload {
 public:
  // False when the bytes overlap bytes already present.
  bool Add(uint32_t Address, const uint8_t* Bytes, size_t Count);
  std::vector<Segment> Segments() const;
  size_t Size() const;

 private:
  std::map<uint32_t, std::vector<uint8_t>> segs_;
};

}  // namespace velt
