#pragma once
// velt-flash's progress during a search: its pass and the address polled
// ("search: pass 2 of 3 (by application), address 5"), one line rewritten
// in place on a terminal, and otherwise a plain line when the pass changes
// and every fourth address, a few lines for the whole search.
#include <string>

#include "cli/bus_output.h"
#include "engine/steps.h"

namespace velt::flash {

// The line for the engine at Step and Addr; empty outside a search.
std::string SearchLine(EngineStep Step, int Addr);

// Plain lines are printed when this key changes.
std::string SearchLineKey(EngineStep Step, int Addr);

class SearchPrinter {
 public:
  // Written to Output: on a terminal (Output.InPlace()) one line
  // rewritten in place. Silent (--json): JSON lines on standard error
  // instead (json_progress.h).
  SearchPrinter(BusOutput& Output, bool Silent) : out_(Output), tty_(Output.InPlace() && !Silent), silent_(Silent) {}

  void Show(EngineStep Step, int Addr);
  // Ends a line left open on a terminal.
  void EndLine();

 private:
  BusOutput& out_;
  const bool tty_, silent_;
  std::string lastKey_;
  std::string lastJson_;
};

}  // namespace velt::flash
