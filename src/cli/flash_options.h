#pragma once
// What the operator asked velt-flash for on its command line.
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
};

}  // namespace velt::flash
