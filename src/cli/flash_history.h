#pragma once
// velt-flash's record of an update in the history file (history/), unless
// --no-history: begun when the update starts, written once it has ended
// (also when a stop signal or a lost adapter ended it).
#include <array>
#include <optional>
#include <string>

#include "cli/json_report.h"
#include "engine/app_version.h"
#include "engine/card_outcome.h"
#include "firmware/firmware.h"
#include "history/run_recorder.h"

namespace velt::flash {

class FlashHistory {
 public:
  explicit FlashHistory(bool On) : on_(On) {}
  // The update of Firmware (Image: its header's words and SHA-256) begins
  // on Port with the cards as the search left them.
  void UpdateBegins(const std::string& Port, const std::optional<JsonImage>& Image, const FirmwareImage& Firmware,
                    const TCards& Cards);
  // The engine reports working on the card at Addr.
  void Working(int Addr) { recorder_.Working(Addr); }
  void ReadBack(int Addr, const std::optional<AppVersion>& Version) { recorder_.ReadBack(Addr, Version); }
  // The update has ended so: its record appended. The warning to give when
  // it could not be written; empty otherwise.
  std::string UpdateEnded(ProcessEnd End, const CardOutcomes& Outcomes,
                          const std::array<std::string, kCardCount>& Stages);

 private:
  const bool on_;
  history::RunRecorder recorder_;
};

}  // namespace velt::flash
