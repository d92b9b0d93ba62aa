#pragma once
// velt-flash history: the runs recorded in the history file, as a table,
// JSON, CSV or a printable page.
#include "cli/flash_options.h"

namespace velt::flash {

// Lists the history as Options ask; returns the exit code (0; 2 when the
// page cannot be written or no history file can be named).
int RunHistory(const Options& Options);

}  // namespace velt::flash
