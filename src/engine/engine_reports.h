#pragma once
// What a front end reads of the engine besides its card table: where the
// process is, and how the last one ended.
#include <cstdint>

#include "engine/card_outcome.h"
#include "engine/steps.h"

namespace velt {

// Where the process is: each field as it was when read (the three are
// read one after the other, so a step may already belong to the next card).
struct EngineProgress {
  EngineStep Step = kStepNone;
  int32_t CurAddr = 0;         // the address worked on: 0 to 15, 16 past the last card
  int32_t SearchProgress = 0;  // how far the search has got (0 to 30)
};

// The engine's one record of how the last process ended and what it learnt
// of the bus on the way.
struct ProcessRecord {
  // Once its steps have ended, from its last state report on; NotStarted
  // while it is queued behind the worker before. While its steps run,
  // Interrupted once the operator has aborted; Broken until then.
  ProcessEnd Ending = ProcessEnd::NotStarted;
  // Each card's outcome of the last update, as it ended (Ending).
  CardOutcomes Outcomes{};
  // Disconnected: the card being updated when the adapter went, whose
  // memory may be half written; -1: none (between two cards, or a search).
  int DisconnectedCard = -1;
  // The cards whose messages told of stored events (bit N: address N). A
  // search only acknowledges such a message; it removes nothing.
  uint16_t CardsWithEvents = 0;
  // The adapter was seen handing back what the program sends: its echo was
  // left out of what the cards answered. Learnt anew in each process.
  bool AdapterEchoes = false;
};

}  // namespace velt
