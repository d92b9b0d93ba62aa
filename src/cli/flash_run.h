#pragma once
// velt-flash on the bus: the search, then for update the update of the
// cards chosen, each process waited for or stopped by Ctrl-C (or SIGTERM,
// SIGHUP), and the exit code of how it all ended.
#include <memory>
#include <optional>
#include <string>

#include "cli/bus_output.h"
#include "cli/events_question.h"
#include "cli/flash_options.h"
#include "cli/json_report.h"
#include "cli/log_file.h"
#include "firmware/firmware.h"

namespace velt::flash {

// Stopped by a signal: 128 + its number (130 for Ctrl-C).
enum Exit { kOk = 0, kCardFailed = 1, kUsage = 2, kNoPort = 3 };

// What the buses of one run share besides the image: where the bus
// writes, the terminal's answer to the events question, and the log.
struct BusShare {
  BusOutput* Output = nullptr;             // the standard streams when none
  std::shared_ptr<TerminalAnswer> Answer;  // the bus's own when none
  std::shared_ptr<LogFile> Log;            // --log: the bus opens it when none
  std::string LogTag;                      // before each of the bus's lines there
};

// Runs the search or update of Options on its bus and reports it; returns
// the exit code. An update sends Firmware (already loaded; Image tells the
// JSON report which).
int RunOnBus(const Options& Options, const std::optional<JsonImage>& Image,
             std::shared_ptr<const FirmwareImage> Firmware, const BusShare& Share = {});

// What velt-flash says after Ctrl-C (or another stop) stopped an update: the
// card that was in progress (-1: none) and the command that finishes
// ToFinish (every ticked card not updated yet: that one, those the update
// never reached, those that failed before it); none when it is empty.
std::string AbortedText(const Options& Options, int InProgress, const std::vector<int>& ToFinish);

// What velt-flash says when the adapter was disconnected during an update:
// the card that was in progress (-1: none), and the command that finishes
// ToFinish (the selected cards not updated yet, that one among them).
std::string DisconnectedText(const Options& Options, int InProgress, const std::vector<int>& ToFinish);

}  // namespace velt::flash
