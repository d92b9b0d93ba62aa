#pragma once
// The question about a card's stored events: answered by --yes or --no, or
// asked on the terminal (No without one).
#include "cli/headless_host.h"

namespace velt::flash {

// Asks on the terminal of the standard input, the question on the standard
// error; true only for "y", "Y" or "yes". No terminal, or no answer: false.
bool AskEventsOnTerminal();

// Sets how Host answers the question: by Answer, or on the terminal for Ask.
void AnswerEventsQuestion(HeadlessHost& Host, HeadlessHost::Answer Answer);

}  // namespace velt::flash
