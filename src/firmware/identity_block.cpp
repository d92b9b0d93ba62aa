/*
 * Finds the identity block at its fixed load address and cuts it into version digits and date.
 */
#include "firmware/identity_block.h"

#include <cstring>

namespace velt {

std::optional<FirmwareIdentity> FindIdentity(const Payload& Data) {
  for (const Segment& s : Data.Segments()) {
    // Payload merges touching segments, so a complete block lies in one segment, which must reach
    // at least 0x000111 (0x000100 + 17).
    if (s.Address > kIdentityAddress || s.End() < kIdentityAddress + kIdentitySize) continue;
    const char* at = reinterpret_cast<const char*>(s.Bytes.data()) + (kIdentityAddress - s.Address);
    if (std::memcmp(at, kIdentityMagic, kIdentityMagicSize) != 0) return std::nullopt;
    return FirmwareIdentity{std::string(at + kIdentityMagicSize, 3), std::string(at + kIdentityMagicSize + 3, 8)};
  }
  return std::nullopt;
}

}  // namespace velt
