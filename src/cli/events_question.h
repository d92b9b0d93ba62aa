#pragma once
// The question about a card's stored events: answered by --yes or --no, or
// asked on the terminal (No without one), once a run.
#include <cstdint>
#include <functional>
#include <string>

#include "cli/headless_host.h"

namespace velt::flash {

// True when the question can be asked: the standard input is a terminal.
bool CanAskOnTerminal();

// True when a run answering so cannot have the question answered: neither
// --yes nor --no, and no terminal to ask.
bool CannotBeAsked(HeadlessHost::Answer Answer);

// Asks on the terminal of the standard input, the question on the standard
// error; true only for "y", "Y" or "yes". No terminal, or no answer: false.
bool AskEventsOnTerminal();

// The line after the search's table that names the cards holding stored
// events (bit N: card N); empty for none.
std::string EventsLine(uint16_t Cards);

// Sets how Host answers the question: by Answer, or on the terminal for Ask.
// The terminal is asked once: its answer holds for every later question of
// the run (the search's and each card's). BeforeAsking (optional) runs just
// before, to end a line left open on the terminal.
void AnswerEventsQuestion(HeadlessHost& Host, HeadlessHost::Answer Answer,
                          std::function<void()> BeforeAsking = nullptr);

}  // namespace velt::flash
