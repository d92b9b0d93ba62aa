#pragma once
// What a card's state reads as, for the card table and the command line.
#include <string>

#include "engine/card_table.h"

namespace velt {

// The state text of a card's Status, without progress: "Device
// identification", "Memory clearing", ...; empty where there is none.
// Statuses 27 to 30 read "Firmware updating"; 2 reads "Error!"; 0 reads "No
// firmware" for a card that holds none (Erased).
std::string StateText(const TCard& Card);

// True when any card's Status is the failed step.
bool AnyFailed(const TCards& Cards);

// The message at the end of an update: "Updating completed successfully.",
// or "Updating completed with errorrs!" when any card failed.
std::string EndMessage(const TCards& Cards);

// "Firmware updating 42%" for LinesDone of Total; "Firmware updating" for 0.
std::string ProgressText(int32_t LinesDone, size_t Total);

}  // namespace velt
