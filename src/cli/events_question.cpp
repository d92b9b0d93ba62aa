#include "cli/events_question.h"

#include <iostream>
#include <optional>
#include <string>

#include "cli/stop_signal.h"
#include "tools/terminal.h"

namespace velt::flash {

namespace {

// Waits for a line on the standard input; false when a stop signal came
// first (the question then reads as a No, and the run stops for the signal).
bool WaitForLine() {
  while (StopSignal() == 0)
    if (WaitForInput(250)) return true;
  return false;
}

}  // namespace

bool CanAskOnTerminal() { return IsTerminal(StdStream::In); }

bool CannotBeAsked(HeadlessHost::Answer Answer) { return Answer == HeadlessHost::Answer::Ask && !CanAskOnTerminal(); }

bool AskEventsOnTerminal() {
  if (!CanAskOnTerminal()) return false;
  std::cerr << "There are events for monitoring station.\nUpdating means removing them!\nStart updating? [y/N] "
            << std::flush;
  std::string line;
  if (!WaitForLine() || !std::getline(std::cin, line)) {
    // Unanswered (a stop, the input's end): what comes next starts on a
    // line of its own.
    std::cerr << "\n" << std::flush;
    return false;
  }
  return line == "y" || line == "Y" || line == "yes";
}

std::string EventsLine(uint16_t Cards) {
  std::string list;
  int n = 0;
  for (int a = 0; a < 16; ++a)
    if ((Cards >> a) & 1) list += (n++ ? ", " : "") + std::to_string(a);
  if (n == 0) return "";
  return (n == 1 ? "card " + list + " holds" : "cards " + list + " hold") +
         " stored events (a search keeps them; an update removes them once allowed)\n";
}

bool TerminalAnswer::Get(const std::function<void()>& Before, const std::function<void()>& After) {
  std::lock_guard lock(m_);
  if (!answer_ && !CanAskOnTerminal()) answer_ = false;  // No without a terminal
  if (!answer_) {
    if (Before) Before();
    answer_ = AskEventsOnTerminal();
    if (After) After();
  }
  return *answer_;
}

void AnswerEventsQuestion(HeadlessHost& Host, HeadlessHost::Answer Answer, std::shared_ptr<TerminalAnswer> Shared,
                          std::function<void()> BeforeAsking, std::function<void()> AfterAsking) {
  Host.EventsAnswer = Answer;
  if (!Shared) Shared = std::make_shared<TerminalAnswer>();
  Host.AskOperator = [Shared, BeforeAsking = std::move(BeforeAsking), AfterAsking = std::move(AfterAsking)] {
    return Shared->Get(BeforeAsking, AfterAsking);
  };
}

}  // namespace velt::flash
