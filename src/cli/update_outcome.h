#pragma once
// What the last process left for velt-flash's reports of an update.
#include <array>
#include <string>

#include "cli/headless_host.h"
#include "engine/card_table.h"

namespace velt::flash {

struct UpdateOutcome {
  ProcessEnd End = ProcessEnd::NotStarted;
  // The card the engine was working on when the process ended; -1 when
  // none was, or the process completed.
  int InProgress = -1;
  // Each card's last stage as the progress showed it ("Memory clearing",
  // "Firmware updating 40%", ...).
  std::array<std::string, kCardCount> LastStage;
};

// The card in progress for an engine at CurAddr after a process that ended
// so (-1: none).
inline int CardInProgress(int CurAddr, ProcessEnd End) {
  return CurAddr >= 0 && CurAddr < kCardCount && End != ProcessEnd::Completed ? CurAddr : -1;
}

}  // namespace velt::flash
