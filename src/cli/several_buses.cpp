/*
 * Runs one command on several ports at once, a thread per port, and merges the results into one
 * exit code and one report. Two ports that resolve to the same device, or a log that cannot be
 * opened, end the run before any thread starts. Each thread writes only its own exit code and its
 * own bus's output. The calling thread reads them after joining every thread, then prints one JSON
 * document or a text summary.
 */
#include "cli/several_buses.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

#include "cli/bus_display.h"
#include "cli/events_question.h"
#include "cli/finish_command.h"
#include "cli/flash_run.h"
#include "cli/json_layout.h"
#include "cli/log_file.h"
#include "cli/stop_signal.h"
#include "tools/terminal.h"

namespace velt::flash {

namespace {

// Gives no JSON document, only the result "failed" and the reason; RunOnBuses builds the bus's
// report from those two.
void EndedInside(BusOutput& Out, const std::string& Why) {
  Out.Err("velt-flash: " + Why + "\n");
  Out.Ended("failed", Why);
}

}  // namespace

int WorstExit(const std::vector<int>& Codes) {
  // The empty check comes first because max_element would return end(), which must not be
  // dereferenced. Codes 1, 3 and 130 give 130.
  return Codes.empty() ? kOk : *std::max_element(Codes.begin(), Codes.end());
}

std::string BusesSummary(const std::vector<BusSummary>& Buses) {
  std::string out = std::to_string(Buses.size()) + " buses:\n";
  for (const BusSummary& b : Buses) {
    // A bus labelled "A" on port "P" that failed with error "E" and exit code 1 gives "  A (P):
    // failed: E (exit code 1)".
    out += "  " + b.Label + (b.Label == b.Port ? "" : " (" + b.Port + ")") + ": " +
           (b.Result.empty() ? "ended" : b.Result);
    if (!b.Error.empty()) out += ": " + b.Error;
    if (b.Exit != kOk) out += " (exit code " + std::to_string(b.Exit) + ")";
    out += "\n";
  }
  return out;
}

std::string BusesJson(const std::string& Command, int Exit, const std::vector<std::string>& Reports) {
  Json document;
  document["command"] = Command;
  document["exit_code"] = Exit;
  document["buses"] = Json::array();
  // The false turns parse exceptions off, so a malformed report does not throw here after the
  // buses have already run.
  for (const std::string& r : Reports) document["buses"].push_back(Json::parse(r, nullptr, false));
  return LaidOutJson(document);
}

std::string OnePortTwice(const std::vector<std::string>& Ports) {
  std::vector<std::string> devices;
  for (const std::string& p : Ports) {
    std::error_code error;
    // canonical follows links but fails on a path that does not exist. The name as given then
    // stands in, so the same name given twice is still caught.
    const std::filesystem::path device = std::filesystem::canonical(p, error);
    devices.push_back(error ? p : device.string());
  }
  for (size_t i = 0; i < Ports.size(); ++i)
    for (size_t j = i + 1; j < Ports.size(); ++j)
      if (devices[i] == devices[j]) return Ports[i] + " and " + Ports[j] + " are one port (" + devices[i] + ")";
  return "";
}

int RunOnBuses(const Options& o, const std::optional<JsonImage>& image, std::shared_ptr<const FirmwareImage> firmware) {
  // A single port skips the threads, the labels and the merged report. Past this line there are at
  // least two ports.
  if (o.ports.size() <= 1) return RunOnBus(BusOptions(o, o.port), image, std::move(firmware));
  // Two engines on one bus would answer each other's cards: nothing goes
  // on any bus then.
  if (const std::string twice = OnePortTwice(o.ports); !twice.empty()) {
    std::fprintf(stderr, "velt-flash: %s; give each bus once\n", twice.c_str());
    return kUsage;
  }
  // Before any bus's thread starts: a stop then reaches every bus.
  CatchStopSignals();
  const size_t n = o.ports.size();
  StandardScreen screen;
  BusDisplay display(o.ports, !o.json && TerminalMovesCursor(), screen);
  const std::vector<std::string> labels = BusLabels(o.ports);
  std::vector<int> codes(n, kOk);

  // One log for the run, each bus's lines behind its label.
  std::shared_ptr<LogFile> log;
  std::string logError;
  // A log that cannot be opened stops every bus, not just one: the branch below gives each the
  // same error and kUsage, and no thread starts.
  if (!o.log.empty()) {
    log = std::make_shared<LogFile>();
    if (std::string why; !log->Open(o.log, why)) logError = o.log + ": cannot be written: " + why;
  }

  if (!logError.empty()) {
    std::fprintf(stderr, "velt-flash: %s\n", logError.c_str());
    for (size_t i = 0; i < n; ++i) {
      display.Bus(i).Ended("log error", logError);
      if (o.json) display.Bus(i).Json(JsonError({o.command, o.ports[i], "log error", "", logError, image}));
      codes[i] = kUsage;
    }
  } else {
    const auto answer = std::make_shared<TerminalAnswer>();
    std::vector<std::thread> buses;
    for (size_t i = 0; i < n; ++i) {
      // The index is captured by value because the loop goes on changing it while threads run.
      // Everything else is captured by reference, which holds because the threads are joined
      // before these locals go away.
      buses.emplace_back([&, i] {
        BusOutput& out = display.Bus(i);
        const Options bus = BusOptions(o, o.ports[i]);
        // An exception leaving a thread's function would terminate the whole process, and the
        // other buses with it.
        try {
          // Each thread writes only its own element and the vector is never resized, so codes
          // needs no lock.
          codes[i] = RunOnBus(bus, image, firmware, {&out, answer, log, "[" + labels[i] + "] "});
        } catch (const std::exception& e) {
          // A bus that fails so ends alone; the others go on.
          EndedInside(out, std::string("the run stopped on a failure inside: ") + e.what());
          codes[i] = kCardFailed;
        } catch (...) {
          EndedInside(out, "the run stopped on a failure inside");
          codes[i] = kCardFailed;
        }
      });
    }
    // After the joins, the exit codes and the buses' ends can be read without racing a thread.
    for (std::thread& t : buses) t.join();
  }

  const int worst = WorstExit(codes);
  if (o.json) {
    std::vector<std::string> reports;
    for (size_t i = 0; i < n; ++i) {
      const BusDisplay::BusEnd end = display.EndOf(i);
      // A bus that ended without its report (a failure inside) has one
      // made of how it ended.
      reports.push_back(!end.Document.empty()
                            ? end.Document
                            : JsonError({o.command, o.ports[i], end.Result.empty() ? "failed" : end.Result, "",
                                         end.Error, image}));
    }
    std::fputs(BusesJson(o.command, worst, reports).c_str(), stdout);
    std::fflush(stdout);
    return worst;
  }
  display.Finish();
  std::vector<BusSummary> summary;
  std::vector<BusToFinish> left;
  for (size_t i = 0; i < n; ++i) {
    const BusDisplay::BusEnd end = display.EndOf(i);
    summary.push_back({o.ports[i], labels[i], end.Result, end.Error, codes[i]});
    // Only buses that still have cards left go into the joint finishing command, which is printed
    // from two such buses on.
    if (!end.Left.empty()) left.push_back({o.ports[i], end.Left});
  }
  std::string text = BusesSummary(summary);
  // Each bus has said its own command; one for them all finishes the bench
  // in the time of one bus.
  if (left.size() > 1)
    text += "once the causes are dealt with, finish every bus left at once with:\n  " + FinishBusesCommand(o, left) + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  return worst;
}

}  // namespace velt::flash
