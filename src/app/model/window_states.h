#pragma once
// The states only the window enters. They share one numbering with the
// engine's steps (engine/steps.h): the window's state table takes both.
#include <cstdint>

namespace velt {

enum WindowState : uint8_t {
  kStateStopped = 1,       // the operator's Abort
  kStateReset = 3,
  kStateReady = 4,
  kStateLastIdle = 7,      // 4 to 7: ready, between processes
  kStateNothingFound = 13, // a search that found no card to update
  kStateTimerStart = 20,   // 20 to 22 start the update's elapsed time (only 22 is reported)
};

}  // namespace velt
