/*
 * Keeps bytes in segs_, a map from start address to contiguous bytes. The segments in it are never
 * empty, never overlap and never touch, and both writing methods keep it so by merging neighbours.
 * Add refuses bytes that overlap; Overwrite tries Add first and does its own merging only when
 * that fails.
 */
#include "firmware/payload.h"

#include <algorithm>

namespace velt {

bool Payload::Add(uint32_t Address, const uint8_t* Bytes, size_t Count) {
  if (Count == 0) return true;
  const uint64_t end = uint64_t{Address} + Count;
  // next is the first segment starting at or after Address. As segments are disjoint, only it and
  // the one before it need checking.
  auto next = segs_.lower_bound(Address);
  if (next != segs_.end() && next->first < end) return false;
  if (next != segs_.begin()) {
    auto prev = std::prev(next);
    const uint64_t prevEnd = prev->first + uint64_t{prev->second.size()};
    if (prevEnd > Address) return false;
    if (prevEnd == Address) {
      prev->second.insert(prev->second.end(), Bytes, Bytes + Count);
      // The new bytes may fill the gap exactly: with 0x00..0x10 and 0x20..0x30 present, adding
      // 0x10..0x20 leaves one segment, 0x00..0x30.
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

std::vector<Range> Payload::Overwrite(uint32_t Address, const uint8_t* Bytes, size_t Count) {
  std::vector<Range> overlaps;
  if (Count == 0 || Add(Address, Bytes, Count)) return overlaps;
  // Overlaps something: merge the new bytes with every segment they overlap
  // or touch into one segment.
  const uint64_t end = uint64_t{Address} + Count;
  // upper_bound puts a segment that starts exactly at Address before first, so the step back below
  // covers it too.
  auto first = segs_.upper_bound(Address);
  if (first != segs_.begin()) {
    auto prev = std::prev(first);
    if (prev->first + uint64_t{prev->second.size()} >= Address) first = prev;
  }
  auto last = first;
  uint64_t from = Address, to = end;
  for (; last != segs_.end() && last->first <= end; ++last) {
    const uint64_t segEnd = last->first + uint64_t{last->second.size()};
    const uint64_t a = std::max<uint64_t>(last->first, Address), b = std::min(segEnd, end);
    // A segment that merely touches the new bytes gives a == b: it is merged but not reported.
    // Writing 0x108..0x118 over 0x100..0x110 reports 0x108..0x110 and leaves 0x100..0x118.
    if (a < b) overlaps.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
    from = std::min<uint64_t>(from, last->first);
    to = std::max(to, segEnd);
  }
  // The first segment grows in place when the new bytes do not start before
  // it, so rewriting inside a large segment costs only the bytes written.
  const bool inPlace = first->first == from;
  std::vector<uint8_t> merged = inPlace ? std::move(first->second) : std::vector<uint8_t>();
  merged.resize(static_cast<size_t>(to - from));
  // Old bytes go in first and the new ones after them, so the new ones win wherever both cover an
  // address.
  for (auto it = inPlace ? std::next(first) : first; it != last; ++it)
    std::copy(it->second.begin(), it->second.end(), merged.begin() + static_cast<long>(it->first - from));
  std::copy(Bytes, Bytes + Count, merged.begin() + static_cast<long>(Address - from));
  if (inPlace) {
    // The map key can stay because the merged segment starts where first does. Otherwise the start
    // moves down, and a new entry has to replace the old ones.
    segs_.erase(std::next(first), last);
    first->second = std::move(merged);
  } else {
    segs_.erase(first, last);
    segs_.emplace(static_cast<uint32_t>(from), std::move(merged));
  }
  return overlaps;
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
