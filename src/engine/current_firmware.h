#pragma once
// Whether a card found by the search already runs a given firmware: the one
// answer for the search's table, velt-flash's --skip-current and the
// window's "skip cards already current".
#include <cstdint>
#include <string>

#include "engine/card_table.h"

namespace velt {

// The card runs the firmware whose version, as a card's application reports
// it, is FirmwareVersion ("1.02"): a card of ours that told the search its
// version (not one found in its boot loader, added by hand or of another
// type), with those very digits, and that no update has left in doubt since
// (card_outcome.h). Unknown on either side: never.
bool RunsFirmware(const TCard& Card, const std::string& FirmwareVersion);

// The ticked cards of Cards that run FirmwareVersion (bit N: address N).
uint16_t CardsRunning(const TCards& Cards, const std::string& FirmwareVersion);

// Leaves those cards out of the update (unticks them) and gives them.
uint16_t LeaveOutCurrent(CardTable& Cards, const std::string& FirmwareVersion);

}  // namespace velt
