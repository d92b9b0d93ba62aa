#pragma once
// velt-flash's table of the cards found: a row for each present card, and
// after an update the result for each.
#include <string>

#include "cli/update_outcome.h"
#include "engine/card_table.h"

namespace velt::flash {

// A card's type as the reports name it: "VELT-1", "other", "no firmware"
// (a card in its boot loader) or "unknown".
const char* KindName(const TCard& Card);

// The result column of a card after an update: "Error! " and the stage it
// failed in, the card's state text when it was updated, else the word of
// UpdateResult ("not updated", "skipped", ...).
std::string RowResult(int Addr, const TCard& Card, const UpdateOutcome& Update);

// The whole table, header first; After: the update's outcome for a Result
// column (nullptr: none).
std::string CardReport(const TCards& Cards, const UpdateOutcome* After);

}  // namespace velt::flash
