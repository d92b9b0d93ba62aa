#pragma once
// What the operator sees of the main window, the same for every view of the
// window model: the hint after a search that found no card, and the three
// buttons each state leaves enabled.
#include <cstdint>
#include <string>

namespace velt::testing {

inline const std::string kSearchHint =
    "If the base card has not been detected\r"
    "disconnect the expansion cards for updating time.\r"
    " If an expansion card has not been detected\r"
    " disconnect all other expansion cards from base card.\r"
    "All operation may only be made with power supply disconnected!";

struct Buttons {
  bool search, update, abort;
  friend bool operator==(const Buttons&, const Buttons&) = default;
};

// A state set with the buttons as they were before: the state the window
// ends in and the buttons then enabled (the port selector, the address and
// Add follow Search).
struct StateRow {
  uint8_t in, state;
  Buttons before, after;
};
inline constexpr StateRow kStateRows[] = {
    {3, 3, {false, true, true}, {true, false, false}},
    {8, 8, {true, false, false}, {false, false, true}},
    {10, 10, {true, true, false}, {false, false, true}},  // no Update while a search runs
    {14, 14, {true, true, false}, {false, false, true}},
    {22, 22, {false, false, true}, {false, false, true}},
    {29, 29, {false, false, true}, {false, false, true}},
    {2, 2, {false, true, true}, {false, true, true}},  // buttons as they were
    {0, 3, {false, true, true}, {true, false, false}},
    {1, 1, {false, true, true}, {true, false, false}},  // Update off: nothing found
};

}  // namespace velt::testing
