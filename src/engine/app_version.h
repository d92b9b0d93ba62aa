#pragma once
// What a card's application answers when asked for its version ("VRZ"): its
// address byte, "wd", the three version digits and its build date as eight
// characters DDMMYYYY.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/version_text.h"

namespace velt {

struct AppVersion {
  std::string Digits;  // "102"
  std::string Date;    // "16122026"
  // "1.02": the first digit, a point, the other two.
  std::string VersionText() const { return VersionNumberText(Digits); }
  bool operator==(const AppVersion&) const = default;
};

// A card's answer after its update names another firmware than the image's
// (ImageVersion as "1.02"; empty: the image does not tell, never another).
inline bool OtherThanImage(const AppVersion& Reported, const std::string& ImageVersion) {
  return !ImageVersion.empty() && Reported.VersionText() != ImageVersion;
}

// "card 3 reports version 1.01 after the update, but the image's firmware is
// 1.02": the warning every front end gives of such a card.
inline std::string OtherVersionWarning(int Addr, const AppVersion& Reported, const std::string& ImageVersion) {
  return "card " + std::to_string(Addr) + " reports version " + Reported.VersionText() +
         " after the update, but the image's firmware is " + ImageVersion;
}

// The answer of the card at Addr among Len received bytes; nothing when it
// is not all there (three digits, eight date characters).
std::optional<AppVersion> FindVersionAnswer(const uint8_t* Bytes, int Len, int Addr);

}  // namespace velt
