#pragma once
// What a front end gathers of one update for its history record: who ran
// it, where, with which image, the cards' versions before it, where the
// engine worked when, the versions read back, and at the end the engine's
// outcomes. Both front ends fill one in the same way.
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/app_version.h"
#include "engine/card_outcome.h"
#include "firmware/firmware.h"
#include "history/history_record.h"
#include "serial/port_list.h"

namespace velt::history {

using WallClock = std::chrono::system_clock;

// "2027-01-04T19:07:14Z"
std::string IsoUtc(WallClock::time_point T);

// The SHA-256 of the image as loaded: of its file's bytes, or of BuiltIn
// for the built-in image; empty when the file cannot be read now.
std::string ImageSha256(const FirmwareImage& Image, std::span<const uint8_t> BuiltIn);

// The image as the history names it, with its Sha256.
ImageEntry ImageOf(const FirmwareImage& Image, std::string Sha256);

// The adapter behind Port among the system's Ports (by its path, its stable
// name, or the device a link names); empty fields when none is known.
AdapterEntry AdapterOf(const std::string& Port, const std::vector<PortInfo>& Ports);

class RunRecorder {
 public:
  // An update begins: its program, port, adapter and image, and the cards
  // as the search left them (their versions before it).
  void Begin(std::string Program, std::string Port, AdapterEntry Adapter, ImageEntry Image, const TCards& Cards,
             WallClock::time_point Now = WallClock::now());
  bool Begun() const { return begun_; }
  // The engine reports working on the card at Addr (any other address: on
  // none): each card's time runs while it is worked on.
  void Working(int Addr, WallClock::time_point Now = WallClock::now());
  // A card's version read back after the update (nothing: no answer).
  void ReadBack(int Addr, const std::optional<AppVersion>& Version);
  // The record of the update that ended so: a card for each ticked one
  // (its outcome not NotTicked), with the front end's last stage shown for
  // it when a step failed. Ends this run: Begun() is false after it.
  Record Finish(ProcessEnd End, const CardOutcomes& Outcomes, const std::array<std::string, kCardCount>& Stages,
                WallClock::time_point Now = WallClock::now());

 private:
  bool begun_ = false;
  Record record_;
  TCards before_{};
  std::array<std::string, kCardCount> after_{};
  std::array<double, kCardCount> seconds_{};
  int current_ = -1;
  WallClock::time_point since_{};
};

}  // namespace velt::history
