#pragma once
// The question about a card's stored events: answered by --yes or --no, or
// asked on the terminal (No without one), once a run.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// The terminal's answer, asked once for the whole run: it holds for every
// later question (the search's, each card's, every bus's). A bus that asks
// while another bus's question is open waits for that answer.
class TerminalAnswer {
 public:
  // The answer, asked first (Before and After around the question).
  bool Get(const std::function<void()>& Before, const std::function<void()>& After);

 private:
  std::mutex m_;
  std::optional<bool> answer_;
};

// Sets how Host answers the question: by Answer, or for Ask on the
// terminal through Shared. BeforeAsking (optional) runs just before the
// question, to end a line left open on the terminal, and AfterAsking once it
// is answered.
void AnswerEventsQuestion(HeadlessHost& Host, HeadlessHost::Answer Answer, std::shared_ptr<TerminalAnswer> Shared,
                          std::function<void()> BeforeAsking = nullptr, std::function<void()> AfterAsking = nullptr);

}  // namespace velt::flash
