#pragma once
// What the operator asked velt-flash for on its command line.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/headless_host.h"

namespace velt::flash {

struct Options {
  // port: the bus's port; with several buses (search and update take
  // --port more than once, VELT_PORT a comma-separated list) ports holds
  // each in the order given and port is the first.
  std::string command, port, image, log;
  std::vector<std::string> ports;
  // --cards: the addresses for every bus; busCards: those given for one
  // bus only (--cards PORT:0,3), by its port as ports holds it.
  std::vector<int> cards;
  std::map<std::string, std::vector<int>> busCards;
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

// The options of the bus on Port: Port alone, and its cards (those given
// for it, else those given for every bus, else none given).
Options BusOptions(const Options& Run, const std::string& Port);

}  // namespace velt::flash
