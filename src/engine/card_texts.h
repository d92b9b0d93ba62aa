#pragma once
// What a card's state reads as, for the card table and the command line.
#include <string>

#include "engine/card_outcome.h"
#include "engine/card_table.h"

namespace velt {

// The state text of a card's Status, without progress: "Device
// identification", "Memory clearing", ...; empty where there is none.
// Statuses 27 to 30 read "Firmware updating"; 2 reads "Error!"; 0 reads "No
// firmware" for a card that holds none (Erased).
std::string StateText(const TCard& Card);

// The message at the end of an update: "Updating completed successfully."
// when it left every ticked card updated, otherwise "Updating completed with
// errorrs!" (a card failed, holds no firmware, or its restart went
// unconfirmed).
std::string EndMessage(const CardOutcomes& Outcomes);

// What to do with a card written whose restart went unconfirmed: a card
// that stays in its boot loader then is found there and updated again.
inline constexpr const char* kPowerCycleAdvice = "power the card off and on, then search again";

// "Firmware updating 42%" for LinesDone of Total; "Firmware updating" for 0.
std::string ProgressText(int32_t LinesDone, size_t Total);

}  // namespace velt
