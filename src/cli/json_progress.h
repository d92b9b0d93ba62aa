#pragma once
// velt-flash's progress for scripts: with --json, standard output keeps its
// one final document, and the progress goes to standard error as JSON
// lines, one object a line:
//   {"progress": "search", "step": "quiet"}
//   {"progress": "search", "pass": 2, "of": 3, "address": 5}
//   {"progress": "card", "address": 3, "stage": "Firmware updating 40%", "lines_done": 628, "lines_total": 1568}
// A card's line comes at each change of its stage, and while its lines go
// out at most once a second.
#include <cstdint>
#include <string>

#include "engine/steps.h"

namespace velt::flash {

// The line for the search at Step and Addr; empty outside a search.
std::string SearchProgressJson(EngineStep Step, int Addr);
// The line for a card.
std::string CardProgressJson(int Addr, const std::string& Stage, int32_t LinesDone, size_t LinesTotal);

// Tells when a card's line is due: at a new stage (its text without the
// share done) or, for the same stage, once NowMs is a second past the last.
class CardProgressPacer {
 public:
  bool Due(int Addr, const std::string& Stage, uint32_t NowMs, bool Final);

 private:
  int addr_ = -1;
  std::string stage_;
  uint32_t lastMs_ = 0;
};

}  // namespace velt::flash
