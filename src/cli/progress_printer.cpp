#include "cli/progress_printer.h"

#include <cstdio>

#include "engine/card_outcome.h"
#include "engine/card_texts.h"
#include "engine/steps.h"
#include "tools/tick_clock.h"

namespace velt::flash {

std::string StageText(const TCard& Card, size_t TotalLines) {
  return IsProgramming(Card.Status) ? ProgressText(Card.LinesDone, TotalLines) : StateText(Card);
}

std::string ProgressLine(int Addr, const std::string& Stage, const TCard& Card, size_t TotalLines, double Seconds,
                         int32_t LinesAtStart) {
  std::string line = "card " + std::to_string(Addr) + ": " + Stage;
  if (IsProgramming(Card.Status) && TotalLines > 0) {
    char buf[128];
    // With 100 of 400 lines done in 10 s from a start at 0, the rate is 10.0 lines/s and 300 / 10
    // leaves 30 s, shown as 0:30. A rate of 0 gives 0:00 instead of a division by zero.
    const double rate = Seconds > 0.2 ? (Card.LinesDone - LinesAtStart) / Seconds : 0;
    const double left = rate > 0 ? (static_cast<double>(TotalLines) - Card.LinesDone) / rate : 0;
    std::snprintf(buf, sizeof buf, " (%d/%zu lines, %.1f lines/s, %d:%02d left)", Card.LinesDone, TotalLines, rate,
                  static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    line += buf;
  }
  return line;
}

std::string PlainLineKey(const std::string& Stage, int32_t LinesDone, size_t TotalLines) {
  // "Firmware updating" is 17 characters, so the cut drops the percentage, which would otherwise
  // change the key at each percent. 425 of 1000 lines gives "Firmware updating4".
  return Stage.substr(0, 17) +
         std::to_string(TotalLines == 0 ? 0 : LinesDone * 10 / static_cast<int32_t>(TotalLines));
}

ProgressPrinter::ProgressPrinter(const TDataMod& Engine, BusOutput& Output, bool Silent, size_t TotalLines)
    : dm_(Engine), out_(Output), tty_(Output.InPlace() && !Silent), silent_(Silent), total_(TotalLines) {}

void ProgressPrinter::OnState(EngineStep N) {
  const int a = dm_.Progress().CurAddr;
  if (a < 0 || a >= kCardCount) {
    Show(true);
    return;
  }
  const TCard c = dm_.Cards().Card(a);
  if (a != current_) {
    Show(true);
    current_ = a;
    lineStart_ = 0;
  }
  std::string& last = lastStage_[static_cast<size_t>(a)];
  if (N == kStepFailed) {
    EndLine();
    const std::string next = NextStep ? NextStep(a, lastStep_[static_cast<size_t>(a)]) : "";
    const std::string line =
        "card " + std::to_string(a) + ": Error! " + last + (next.empty() ? "" : " - next: " + next) + "\n";
    // With --json, stdout holds the JSON alone.
    if (silent_)
      out_.Err(line);
    else
      out_.Out(line);
    current_ = -1;
    return;
  }
  lastStep_[static_cast<size_t>(a)] = N;
  if (IsWritingLines(N) && lineStart_ == 0) {
    lineStart_ = GetTicks();
    linesAtStart_ = c.LinesDone;
  }
  const std::string stage = StageText(c, total_);
  if (!stage.empty() && c.Status != kStepFailed) last = stage;
  Show(false);
  if (N == kStepQuietNext) {
    Show(true);
    current_ = -1;
  }
}

void ProgressPrinter::Show(bool FinishLine) {
  if (current_ < 0) return;
  const std::string& stage = lastStage_[static_cast<size_t>(current_)];
  if (stage.empty()) return;
  const TCard c = dm_.Cards().Card(current_);
  if (silent_) {
    // Once the last line is acknowledged every line has been written, as
    // the final report counts.
    const std::string json =
        CardProgressJson(current_, stage, ImageWritten(c) ? static_cast<int32_t>(total_) : c.LinesDone, total_);
    if (json == lastJson_ || !pacer_.Due(current_, stage, GetTicks(), FinishLine)) return;
    lastJson_ = json;
    out_.JsonLine(json);
    return;
  }
  const double secs = lineStart_ ? (GetTicks() - lineStart_) / 1000.0 : 0;
  const std::string line = ProgressLine(current_, stage, c, total_, secs, linesAtStart_);
  if (tty_) {
    out_.Progress(line);
    if (FinishLine) out_.EndProgress();
    return;
  }
  // A finished card's last line comes once, though it is both the last
  // change and the card's end.
  const std::string key = PlainLineKey(stage, c.LinesDone, total_);
  if (key != lastKey_ || (FinishLine && line != lastLine_)) {
    out_.Out(line + "\n");
    lastLine_ = line;
  }
  lastKey_ = key;
}

void ProgressPrinter::EndLine() {
  if (tty_) out_.EndProgress();
}

}  // namespace velt::flash
