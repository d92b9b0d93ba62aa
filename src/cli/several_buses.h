#pragma once
// velt-flash on several buses at once: one engine per port, each with its
// own port, worker, card table and history record, each on a thread of its
// own; they share the image (read once), the terminal's answer to the
// events question, the log file and the output (bus_display.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/flash_options.h"
#include "cli/json_report.h"
#include "firmware/firmware.h"

namespace velt::flash {

// The exit code of a run on several buses: the worst, the highest, of
// theirs (a stop's 128 + N above a port error's 3 above a failed card's 1).
int WorstExit(const std::vector<int>& Codes);

// "A and B are one port": two of Ports that name the same device (a link in
// /dev/serial/by-id and its ttyUSB0); empty when each is its own.
std::string OnePortTwice(const std::vector<std::string>& Ports);

// Runs the search or update of Options on each of its ports at once (on the
// one port as RunOnBus does when there is one) and reports it: each bus's
// lines as they come, then one line per bus with its result; with --json
// one document whose "buses" hold each bus's report in the order of the
// ports. Returns the worst of the buses' exit codes.
int RunOnBuses(const Options& Options, const std::optional<JsonImage>& Image,
               std::shared_ptr<const FirmwareImage> Firmware);

// The JSON document of a run on several buses: its command, its exit code
// and in "buses" each bus's report (Reports: each bus's document as one bus
// alone gives it, in the order of the ports).
std::string BusesJson(const std::string& Command, int Exit, const std::vector<std::string>& Reports);

// The text after the buses' runs: "N buses:" and a line per bus, its label,
// its port where that is not the label, its result and error.
struct BusSummary {
  std::string Port, Label, Result, Error;
  int Exit = 0;
};
std::string BusesSummary(const std::vector<BusSummary>& Buses);

}  // namespace velt::flash
