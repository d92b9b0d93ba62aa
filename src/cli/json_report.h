#pragma once
// velt-flash's reports as JSON (--json): the command, its result, the image
// an update writes and the cards found, with each card's outcome after an
// update; the serial ports; an error that ended the run early.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/update_outcome.h"
#include "engine/card_table.h"
#include "serial/port_list.h"

namespace velt::flash {

// The image an update writes, as its header gives it.
struct JsonImage {
  std::string Version;  // the header's text, "1.02"
  std::string DateText; // Unix seconds as text
  bool BuiltIn = true;
  std::string File;     // the file's path; empty for the built-in image
  size_t Lines = 0;
  // The version a card reports once written (the firmware's identity
  // block, "1.02"); empty when the image has none.
  std::string CardVersion;
  // The SHA-256 of its file's or built-in bytes, for the history; empty
  // when not known.
  std::string Sha256{};
};

struct JsonRun {
  std::string Command, Port;
  std::string Result;      // "searched", "updated", "failed", "aborted", ...
  std::string EndMessage;  // the update's end message; left out when empty
  std::string Error;       // what ended the run early; left out when empty
  std::optional<JsonImage> Image;  // an update's image; left out when none
  uint16_t CardsWithEvents = 0;    // bit N: card N told of stored events in the search
};

// "1.01" from the three version digits a card answered; empty when they are
// not three digits.
std::string VersionNumber(const TCard& Card);

// "2009-05-12" from the card's date "12-05-2009"; empty when it is no date.
std::string IsoDay(const std::string& AppDate);

// Update: for the update command, each card's result (the word of the
// engine's outcome; "failed": true beside "no firmware" when a step failed),
// stage and lines (nullptr for a search). TotalLines: the image's program lines; an updated
// card reports them all done. Warnings: as stderr gives them, after
// "warning: " (left out when none).
std::string JsonReport(const JsonRun& Run, const TCards& Cards, const UpdateOutcome* Update, size_t TotalLines,
                       const std::vector<std::string>& Warnings = {});

// A run that ended before any card was reached: its command, port, result
// and error.
std::string JsonError(const JsonRun& Run);

// `ports --json`: each port's path and description.
std::string JsonPorts(const std::vector<PortInfo>& Ports);

}  // namespace velt::flash
