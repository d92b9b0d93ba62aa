#pragma once
// velt-flash's progress during a search: its pass and the address polled
// ("search: pass 2 of 3 (by application), address 5"), one line rewritten
// in place on a terminal, and otherwise a plain line when the pass changes
// and every fourth address, a few lines for the whole search.
#include <string>

#include "engine/steps.h"

namespace velt::flash {

// The line for the engine at Step and Addr; empty outside a search.
std::string SearchLine(EngineStep Step, int Addr);

// Plain lines are printed when this key changes.
std::string SearchLineKey(EngineStep Step, int Addr);

class SearchPrinter {
 public:
  // Tty: one line rewritten in place. Silent (--json): JSON lines on
  // standard error instead (json_progress.h).
  SearchPrinter(bool Tty, bool Silent) : tty_(Tty), silent_(Silent) {}

  void Show(EngineStep Step, int Addr);
  // Ends a line left open on a terminal.
  void EndLine();

 private:
  const bool tty_, silent_;
  std::string lastKey_;
  std::string lastJson_;
  bool open_ = false;
};

}  // namespace velt::flash
