#pragma once
// velt-flash's report as JSON (--json): the command, its result and the
// cards found, with each card's outcome after an update.
#include <string>

#include "cli/update_outcome.h"
#include "engine/card_table.h"

namespace velt::flash {

struct JsonRun {
  std::string Command, Port;
  std::string Result;      // "searched", "updated", "failed", "aborted", ...
  std::string EndMessage;  // the update's end message; left out when empty
};

// Update: for the update command, each card's result, stage and lines
// (nullptr for a search). TotalLines: the image's program lines.
std::string JsonReport(const JsonRun& Run, const TCards& Cards, const UpdateOutcome* Update, size_t TotalLines);

}  // namespace velt::flash
