/*
 * Finds the cards that already run a given firmware, so that an update can skip them. RunsFirmware
 * judges one card, CardsRunning gathers the ticked matches into a mask, and LeaveOutCurrent
 * unticks that mask in the table.
 */
#include "engine/current_firmware.h"

#include <cctype>
#include <string_view>

#include "engine/card_outcome.h"
#include "tools/version_text.h"

namespace velt {

bool RunsFirmware(const TCard& Card, const std::string& FirmwareVersion) {
  if (FirmwareVersion.empty() || !Card.Present || Card.Kind != CardKind::Ours || !RunsWhatTheSearchRead(Card))
    return false;
  const std::string_view digits(Card.VersionDigits, sizeof Card.VersionDigits);
  // The cast keeps isdigit defined for bytes above 127 where char is signed.
  for (char d : digits)
    if (!std::isdigit(static_cast<unsigned char>(d))) return false;
  // The version shown is the one the card told (not "Manual", not "---").
  return Card.VersionText == CardVersionText(digits) && VersionNumberText(digits) == FirmwareVersion;
}

uint16_t CardsRunning(const TCards& Cards, const std::string& FirmwareVersion) {
  uint16_t out = 0;
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = Cards[static_cast<size_t>(a)];
    // Cards 0 and 3 matching give 0x0009.
    if (c.Selected && RunsFirmware(c, FirmwareVersion)) out |= static_cast<uint16_t>(1u << a);
  }
  return out;
}

uint16_t LeaveOutCurrent(CardTable& Cards, const std::string& FirmwareVersion) {
  const uint16_t current = CardsRunning(Cards.Snapshot(), FirmwareVersion);
  Cards.Untick(current);
  return current;
}

}  // namespace velt
