/*
 * Holds a card's program memory as 4096-byte pages that appear on first write, each byte paired
 * with a flag saying it was written. Write sets bytes and flags together, and the readers go by
 * the flags, so a written zero is told apart from an untouched byte.
 */
#include "sim/flash.h"

namespace velt::sim {

uint32_t Crc32(const uint8_t* Data, size_t Count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < Count; ++i) {
    crc ^= Data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

bool Flash::Write(uint32_t Address, const uint8_t* Data, size_t Count) {
  bool clean = true;
  for (size_t i = 0; i < Count; ++i) {
    const uint32_t a = Address + static_cast<uint32_t>(i);
    Page& p = pages_[a / kPage];
    const uint32_t o = a % kPage;
    // Writing the same value again is no conflict.
    if (p.written[o] && p.bytes[o] != Data[i]) clean = false;
    p.bytes[o] = Data[i];
    p.written[o] = true;
  }
  return clean;
}

std::vector<Segment> Flash::Segments() const {
  std::vector<Segment> out;
  for (const auto& [index, page] : pages_) {
    for (uint32_t o = 0; o < kPage; ++o) {
      if (!page.written[o]) continue;
      const uint32_t a = index * kPage + o;
      // Pages come in ascending order, so a run crossing a page border stays whole: 0x0FFF and
      // 0x1000 share a segment.
      if (out.empty() || out.back().End() != a) out.push_back({a, {}});
      out.back().Bytes.push_back(page.bytes[o]);
    }
  }
  return out;
}

size_t Flash::BytesWritten() const {
  size_t n = 0;
  for (const auto& [index, page] : pages_)
    for (bool w : page.written) n += w;
  return n;
}

bool Flash::ReadBack(uint32_t Address, uint8_t* Out, size_t Count) const {
  for (size_t i = 0; i < Count; ++i) {
    const uint32_t a = Address + static_cast<uint32_t>(i);
    auto it = pages_.find(a / kPage);
    // On false, Out may already hold the bytes before the gap.
    if (it == pages_.end() || !it->second.written[a % kPage]) return false;
    Out[i] = it->second.bytes[a % kPage];
  }
  return true;
}

}  // namespace velt::sim
