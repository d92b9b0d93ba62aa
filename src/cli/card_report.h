#pragma once
// velt-flash's table of the cards found: a row for each present card, and
// after an update the result for each.
#include <string>

#include "cli/update_outcome.h"
#include "engine/card_table.h"

namespace velt::flash {

// A card's type as the reports name it: "VELT-1", "other", "no firmware"
// (a card that holds none: found in its boot loader, or left so) or
// "unknown".
const char* KindName(const TCard& Card);

// velt-flash's word for each outcome, as the JSON report gives it:
// "updated", "updated, events kept", "no firmware", "failed", "not
// updated", "not started", "restart not confirmed", "skipped".
const char* ResultWord(CardResult Result);

// The word for a card the update left out running the image's firmware.
inline constexpr const char* kAlreadyCurrentWord = "already current";

// The result column of the card at Addr after an update, from its outcome:
// "Error! " and the stage it failed in; "Updating completed" for a card
// updated; "no firmware: N of M lines written; update it again" (and the
// failed stage in brackets when a step failed); else the outcome's word;
// then, after a comma, its version read back when it was asked.
std::string RowResult(int Addr, const UpdateOutcome& Update);

// A card's version read back: "now v 1.02", with ", not the image's 1.03"
// when it differs from the image's known version, or "no answer when asked
// for its version"; empty when it was not asked.
std::string ReadBackText(const ReadBack& Read, const std::string& ImageVersion);

// True when the card answered with another version than the image's known
// one.
bool ReadBackDiffers(const ReadBack& Read, const std::string& ImageVersion);

// The whole table, header first; After: the update's outcome for a Result
// column (nullptr: none).
// Before an update, ImageVersion (the version a card written with the image
// reports) marks each card that already runs it, "runs the image's
// firmware".
std::string CardReport(const TCards& Cards, const UpdateOutcome* After, const std::string& ImageVersion = "");

}  // namespace velt::flash
