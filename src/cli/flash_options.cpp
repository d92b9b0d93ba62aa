#include "cli/flash_options.h"

namespace velt::flash {

Options BusOptions(const Options& Run, const std::string& Port) {
  Options bus = Run;
  bus.port = Port;
  bus.ports = {Port};
  bus.busCards.clear();
  if (const auto own = Run.busCards.find(Port); own != Run.busCards.end()) {
    bus.cards = own->second;
    bus.cardsGiven = true;
  } else if (!Run.busCards.empty() && Run.cards.empty()) {
    // Cards were given for other buses only: this one updates what its
    // search selects.
    bus.cardsGiven = false;
  }
  return bus;
}

}  // namespace velt::flash
