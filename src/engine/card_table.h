#pragma once
// The engine's record of the 16 bus addresses.
#include <array>
#include <cstdint>
#include <string>

namespace velt {

struct TCard {
  std::string VersionText;  // at most 10 characters
  uint8_t Present = 0;
  uint8_t Selected = 0;
  uint8_t ClearEvents = 0;
  char VersionDigits[3] = {0, 0, 0};
  std::string AppDate;  // at most 10 characters
  uint8_t Status = 0;
  int32_t LinesDone = 0;
  int32_t VersionNumber = 0;
  std::string StatusText;  // at most 255; written by the card table view
  int32_t Kind = 0;        // 0 none yet, 1 ours, 2 another type
};

inline constexpr int kCardCount = 16;

// A card added by hand (the Add button): present, ours, ticked, "Manual".
// Its other fields keep their values.
inline void MarkAddedByHand(TCard& Card) {
  Card.Present = 1;
  Card.Status = 0;
  Card.LinesDone = 0;
  Card.Kind = 1;
  Card.VersionText = "Manual";
  Card.Selected = 1;
}
using TCards = std::array<TCard, kCardCount>;

}  // namespace velt
