#pragma once
// velt-flash's progress during an update: each card's stage as it goes
// ("card 3: Memory clearing", then its program lines with their rate and the
// time left), rewritten in place on a terminal and as plain lines otherwise.
// It also keeps each card's last stage for the reports.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/bus_output.h"
#include "cli/json_progress.h"
#include "engine/card_table.h"
#include "engine/data_mod.h"

namespace velt::flash {

// A card's stage as the progress shows it: "Firmware updating 42%" while it
// is programmed, else its state text (empty where there is none).
std::string StageText(const TCard& Card, size_t TotalLines);

// The progress line of the card at Addr: "card 3: " and its Stage; while it
// is programmed, its lines, their rate since writing began (LinesAtStart
// done Seconds ago; none shown for the first 0.2 s) and the time left.
std::string ProgressLine(int Addr, const std::string& Stage, const TCard& Card, size_t TotalLines, double Seconds,
                         int32_t LinesAtStart);

// Plain lines show a stage once and its programming every tenth of the
// lines: a line is printed when this key changes.
std::string PlainLineKey(const std::string& Stage, int32_t LinesDone, size_t TotalLines);

class ProgressPrinter {
 public:
  // Written to Output: on a terminal (Output.InPlace()) one line
  // rewritten in place. Silent (--json): JSON lines on standard error
  // instead (json_progress.h), and a failed card's line.
  ProgressPrinter(const TDataMod& Engine, BusOutput& Output, bool Silent, size_t TotalLines);

  // The engine entered state N of an update.
  void OnState(EngineStep N);
  // Shows the current card's progress; FinishLine ends its line.
  void Show(bool FinishLine);
  // Ends a line left open on a terminal.
  void EndLine();

  const std::array<std::string, kCardCount>& LastStage() const { return lastStage_; }

  // The next step for a card that failed, by its address and the last step
  // it entered before it failed; printed after its failure line when not
  // empty.
  std::function<std::string(int Addr, EngineStep Step)> NextStep;

 private:
  const TDataMod& dm_;
  BusOutput& out_;
  const bool tty_, silent_;
  const size_t total_;
  int current_ = -1;
  uint32_t lineStart_ = 0;
  int32_t linesAtStart_ = 0;
  std::array<std::string, kCardCount> lastStage_;
  std::array<EngineStep, kCardCount> lastStep_{};
  std::string lastKey_;
  std::string lastLine_;  // the plain line printed last
  std::string lastJson_;  // the JSON line printed last
  CardProgressPacer pacer_;
};

}  // namespace velt::flash
