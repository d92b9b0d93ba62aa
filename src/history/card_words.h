#pragma once
// The words every report gives for what the engine decided: a card's type,
// its outcome, how a process ended. velt-flash's table and JSON and the
// history use these.
#include <string>

#include "engine/card_outcome.h"

namespace velt::history {

// "VELT-1", "other", "no firmware" (a card that holds none: found in its
// boot loader, or left so) or "unknown".
const char* KindWord(const TCard& Card);

// "1.01" from the three version digits the search found; empty when they
// are not three digits.
std::string VersionWord(const TCard& Card);

// "updated", "updated, events kept", "no firmware", "failed", "not
// updated", "not started", "restart not confirmed", "skipped".
const char* OutcomeWord(CardResult Result);

// "completed", "not started", "declined", "interrupted", "broken",
// "disconnected".
const char* EndingWord(ProcessEnd End);

}  // namespace velt::history
