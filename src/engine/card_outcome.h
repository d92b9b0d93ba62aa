#pragma once
// What an update did to each card, decided once, here, from the engine's
// record of the card and of how the process ended. The front ends only pick
// their words for it (the window's state cell and messages, velt-flash's
// table and JSON), and the engine reads back the versions of the cards it
// calls updated.
#include <array>
#include <cstdint>

#include "engine/card_table.h"

namespace velt {

// How a process ended, as the engine recorded it: its end step reached
// (37, or 12 for a search); the port did not open, so it never began; a No
// to the events question; the operator's Abort (or velt-flash's stop
// signal); a failure that escaped a step ended the worker; the port's
// device went away (the adapter was disconnected).
enum class ProcessEnd : uint8_t { Completed, NotStarted, Declined, Interrupted, Broken, Disconnected };

enum class CardResult : uint8_t {
  NotTicked,          // not present, or not ticked for the update
  NotStarted,         // ticked, never reached (the process ended first, or never began)
  NotUpdated,         // reached, and left holding firmware that is not known to run the image: stopped
                      // before its memory was cleared, or once written but while its reset was still asked
  Updated,            // written and restarted in its application
  RestartUnconfirmed, // written, its reset into the application unanswered: it may wait in its boot loader
  UpdatedEventsKept,  // written and restarted, its stored events not removed (a No, or stopped before)
  NoFirmware,         // its memory cleared and its last program line not acknowledged
  Failed,             // a step failed before its memory was cleared
};

struct CardOutcome {
  CardResult Result = CardResult::NotTicked;
  // The program lines the card acknowledged (the engine's count: it stops
  // one short of the last line, which moves the card on to its reset).
  int32_t LinesWritten = 0;
  // Every program line acknowledged: the image is whole in its memory.
  bool ImageWritten = false;
  // NoFirmware: a step failed (the front end names the stage it showed
  // last), rather than the process being stopped from outside.
  bool StepFailed = false;

  bool IsUpdated() const { return Result == CardResult::Updated || Result == CardResult::UpdatedEventsKept; }
  friend bool operator==(const CardOutcome&, const CardOutcome&) = default;
};

using CardOutcomes = std::array<CardOutcome, kCardCount>;

// Every program line of the image acknowledged by the card in this update
// (its memory cleared no more): from its reset on, failed or not.
bool ImageWritten(const TCard& Card);

// The card is on the bus and holds no firmware now, ticked or not: the
// search found it in its boot loader, or an update cleared its memory and
// did not write it whole (Erased).
inline bool HoldsNoFirmware(const TCard& Card) { return Card.Present && Card.Erased; }

// The one answer: what the process that ended so made of Card.
CardOutcome OutcomeOf(const TCard& Card, ProcessEnd End);
CardOutcomes OutcomesOf(const TCards& Cards, ProcessEnd End);

// What the card runs is known from the search: no update has reached it
// since, or the last one left it updated (not one left in its boot loader,
// its restart unconfirmed, or stopped or failed on the way).
bool RunsWhatTheSearchRead(const TCard& Card);

// Every ticked card was left updated (with its events or without).
bool EveryTickedCardUpdated(const CardOutcomes& Outcomes);

// The cards whose versions are read back after the update (bit N: address
// N): those it left updated, none when the port's device has gone or the
// process broke off.
uint16_t ReadBackCards(ProcessEnd End, const CardOutcomes& Outcomes);

// What the engine tells its front end once an update's steps have ended.
struct UpdateEnd {
  ProcessEnd How = ProcessEnd::NotStarted;
  CardOutcomes Outcomes;
  uint16_t ReadBack = 0;  // ReadBackCards(How, Outcomes)
};

}  // namespace velt
