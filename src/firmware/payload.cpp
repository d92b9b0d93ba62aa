#include "firmware/payload.h"

namespace velt {

bool Payload::Add(uint32_t Address, const uint8_t* Bytes, size_t Count) {
  if (Count == 0) return true;
  const uint64_t end = uint64_t{Address} + Count;
  auto next = segs_.lower_bound(Address);
  if (next != segs_.end() && next->first < end) return false;
  if (next != segs_.begin()) {
    auto prev = std::prev(next);
    const uint64_t prevEnd = prev->first + uint64_t{prev->second.size()};
    if (prevEnd > Address) return false;
    if (prevEnd == Address) {
      prev->second.insert(prev->second.end(), Bytes, Bytes + Count);
      if (next != segs_.end() && next->first == end) {
        prev->second.insert(prev->second.end(), next->second.begin(), next->second.end());
        segs_.erase(next);
      }
      return true;
    }
  }
  std::vector<uint8_t> bytes(Bytes, Bytes + Count);
  if (next != segs_.end() && next->first == end) {
    bytes.insert(bytes.end(), next->second.begin(), next->second.end());
    segs_.erase(next);
  }
  segs_.emplace(Address, std::move(bytes));
  return true;
}

std::vector<Segment> Payload::Segments() const {
  std::vector<Segment> out;
  for (const auto& [addr, bytes] : segs_) out.push_back({addr, bytes});
  return out;
}

size_t Payload::Size() const {
  size_t n = 0;
  for (const auto& s : segs_) n += s.second.size();
  return n;
}

}  // namespace velt
