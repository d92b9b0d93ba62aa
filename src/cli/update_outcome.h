#pragma once
// What the last process left for velt-flash's reports of an update.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "engine/app_version.h"
#include "engine/card_outcome.h"
#include "engine/card_table.h"

namespace velt::flash {

// A card's version read back after the update.
struct ReadBack {
  bool Asked = false;
  std::optional<AppVersion> Reported;  // nothing: it did not answer
};

struct UpdateOutcome {
  // What became of each card, as the engine decided it.
  CardOutcomes Outcomes;
  // The card the engine was working on when the process ended; -1 when
  // none was, or the process completed.
  int InProgress = -1;
  // Each card's last stage as the progress showed it ("Memory clearing",
  // "Firmware updating 40%", ...).
  std::array<std::string, kCardCount> LastStage;
  // After a completed update, what each updated card reported when asked
  // for its version.
  std::array<ReadBack, kCardCount> ReadBacks;
  // The version a card reports once written with the image (its firmware's
  // identity block, "1.02"); empty when not known.
  std::string ImageVersion;
  // The image's program lines.
  size_t TotalLines = 0;
  // The cards --skip-current left out, running the image's firmware already
  // (bit N: address N).
  uint16_t AlreadyCurrent = 0;
};

// The card in progress for an engine at CurAddr after a process that ended
// so (-1: none).
inline int CardInProgress(int CurAddr, ProcessEnd End) {
  return CurAddr >= 0 && CurAddr < kCardCount && End != ProcessEnd::Completed ? CurAddr : -1;
}

}  // namespace velt::flash
