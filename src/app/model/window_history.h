#pragma once
// The window's record of each update in the history file (history/): begun
// when Update starts it, written once the engine has told how it ended and
// every card it left updated has answered for its version (or at the next
// process or the window's end, when that read-back was cut short).
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/app_version.h"
#include "engine/card_outcome.h"
#include "firmware/firmware.h"
#include "history/run_recorder.h"

namespace velt {

class WindowHistory {
 public:
  // Log: where each line for the window's log goes.
  explicit WindowHistory(std::function<void(const std::string&)> Log) : log_(std::move(Log)) {}

  // The update of Image (Sha256: its bytes') begins on Port, its adapter
  // Adapter, the cards as the search left them. A record still waiting is
  // written first.
  void UpdateBegins(const std::string& Port, history::AdapterEntry Adapter, const FirmwareImage& Image,
                    const std::string& Sha256, const TCards& Cards);
  // The engine reports working on the card at Addr.
  void Working(int Addr);
  // The engine's end of the update; Stages: the state text each card's cell
  // showed last. Written now when no card is to be read back.
  void UpdateEnded(const UpdateEnd& End, const std::array<std::string, kCardCount>& Stages);
  // One card's version read back; the record is written after the last.
  void VersionReadBack(int Addr, const std::optional<AppVersion>& Version);
  // Writes a record still waiting (its read-back was cut short).
  void WriteWaiting();

 private:
  std::function<void(const std::string&)> log_;
  history::RunRecorder recorder_;
  std::optional<UpdateEnd> ended_;
  std::array<std::string, kCardCount> stages_;
  uint16_t toRead_ = 0;  // the cards whose answers are still to come
};

}  // namespace velt
