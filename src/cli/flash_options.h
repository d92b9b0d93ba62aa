#pragma once
// What the operator asked velt-flash for on its command line.
#include <optional>
#include <string>
#include <vector>

#include "cli/headless_host.h"

namespace velt::flash {

struct Options {
  std::string command, port, image, log;
  std::vector<int> cards;
  bool cardsGiven = false, json = false;
  // Leave out the cards that already run the image's firmware.
  bool skipCurrent = false;
  HeadlessHost::Answer answer = HeadlessHost::Answer::Ask;
  // An update is recorded in the history unless --no-history.
  bool history = true;
  // The history command: its output (the table by default, --json, --csv,
  // or the page of --html FILE) and its filter.
  bool csv = false;
  std::string html, since, historyPort;
  std::optional<int> historyCard;
};

}  // namespace velt::flash
