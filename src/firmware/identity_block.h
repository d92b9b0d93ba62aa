#pragma once
// The identity block of our firmware: 17 ASCII bytes at load address
// 0x000100, "VELTFW", the three version digits the card's application
// reports, and its build date as eight characters DDMMYYYY. A card reports
// what this block holds, not the version text of the image's header.
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/payload.h"
#include "tools/version_text.h"

namespace velt {

inline constexpr uint32_t kIdentityAddress = 0x000100;
inline constexpr char kIdentityMagic[] = "VELTFW";
inline constexpr size_t kIdentityMagicSize = 6;
inline constexpr size_t kIdentitySize = kIdentityMagicSize + 3 + 8;

struct FirmwareIdentity {
  std::string Digits;  // three version digits, "102"
  std::string Date;    // DDMMYYYY, "16122026"
  // "1.02": the first digit, a point, the other two.
  std::string VersionText() const { return VersionNumberText(Digits); }
};

// The identity block in the payload: every one of its bytes present and the
// magic in front; nothing otherwise.
std::optional<FirmwareIdentity> FindIdentity(const Payload& Data);

}  // namespace velt
