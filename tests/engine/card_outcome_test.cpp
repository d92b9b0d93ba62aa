// What an update made of a card, for every way it can end at every step the
// card can be at: one table, against the engine's one function. Each card
// is walked through the engine's own table in step order (so that what it
// holds, Erased, is as the engine keeps it), then stopped.
#include "engine/card_outcome.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/steps.h"

using namespace velt;

namespace {

constexpr int kAddr = 5;

// The steps a card goes through, in order, from its pick to its last wait
// (34 only when its events are to be removed; 28 and 29 once a line; a reset
// given up on goes on to 34 at once).
std::vector<EngineStep> Path(bool ClearEvents, bool ResetUnanswered) {
  std::vector<EngineStep> p = {kStepNextCard, kStepIdentify, kStepBootVersion, kStepClearing, kStepCleared,
                               kStepProgStart, kStepInvite};
  for (int line = 0; line < 3; ++line) p.insert(p.end(), {kStepLine, kStepLineAcked});
  p.insert(p.end(), {kStepLine, kStepReset});
  if (!ResetUnanswered) p.insert(p.end(), {kStepAppLine, kStepQuiet});
  if (ClearEvents) p.insert(p.end(), {kStepEvents, kStepEventsRemoved});
  p.push_back(kStepQuietNext);
  return p;
}

struct Card {
  uint8_t stop = kStepNone;  // the step it was at when it stopped (0: never reached)
  bool failed = false;       // then its step failed (or the adapter went: the engine marks it failed)
  bool clearEvents = false;  // it held stored events to remove
  bool inBootLoader = false; // the search found it in its boot loader
  bool ticked = true;
  int atLine = 0;            // stopped at 28 or 29: once this many lines were acknowledged
  bool resetUnanswered = false;  // its reset into the application was given up on
};

// The card as the engine's table leaves it.
TCard Walked(const Card& C) {
  CardTable table;
  if (C.inBootLoader) table.RecordInBootLoader(kAddr);
  else table.RecordVersion(kAddr, VersionAnswer{{'1', '0', '1'}, 101, "12052009", "v 1.01", C.clearEvents});
  table.BeginUpdate();
  int lines = 0;
  if (C.stop != kStepNone) {
    for (EngineStep s : Path(C.clearEvents, C.resetUnanswered)) {
      table.SetStatus(kAddr, s);
      if (s == kStepEvents || (s == kStepQuietNext && !C.clearEvents)) {
        if (C.resetUnanswered) table.SetResetUnanswered(kAddr);
      }
      if (s == kStepProgStart) table.SetLinesDone(kAddr, lines = 0);
      if (s == kStepLineAcked) table.SetLinesDone(kAddr, ++lines);
      if (s == C.stop && lines >= C.atLine) break;
    }
  }
  if (C.failed) table.SetStatus(kAddr, kStepFailed);
  TCard c = table.Card(kAddr);
  c.Present = 1;
  c.Selected = C.ticked ? 1 : 0;
  c.ClearEvents = C.clearEvents ? 1 : 0;
  return c;
}

using R = CardResult;
using E = ProcessEnd;

struct Ending {
  const char* name;
  E end;
  Card card;
  R result;
  int32_t lines;       // the lines it acknowledged
  bool imageWritten;   // every line acknowledged
  bool stepFailed;     // (no firmware) its step failed
  bool readBack;       // its version is asked after the update
};

// Lines: Walked acknowledges three lines before the last one (28 at the
// fourth), which moves the card on to its reset uncounted.
const Ending kEndings[] = {
    // The update reached its end.
    {"completed: written", E::Completed, {36}, R::Updated, 3, true, false, true},
    {"completed: written, its events removed", E::Completed, {36, false, true}, R::Updated, 3, true, false, true},
    {"completed: failed identifying", E::Completed, {15, true}, R::Failed, 0, false, false, false},
    {"completed: failed on its boot loader's version", E::Completed, {21, true}, R::Failed, 0, false, false, false},
    {"completed: failed clearing", E::Completed, {22, true}, R::NoFirmware, 0, false, true, false},
    {"completed: failed on the invitation", E::Completed, {26, true}, R::NoFirmware, 0, false, true, false},
    {"completed: failed on a line", E::Completed, {.stop = 28, .failed = true, .atLine = 2}, R::NoFirmware, 2, false,
     true, false},
    {"completed: not ticked", E::Completed, {36, false, false, false, false}, R::NotTicked, 0, false, false, false},
    {"completed: never reached", E::Completed, {0}, R::NotStarted, 0, false, false, false},
    {"completed: its reset unanswered", E::Completed, {.stop = 36, .resetUnanswered = true}, R::RestartUnconfirmed,
     3, true, false, false},
    {"completed: its reset unanswered, events to remove", E::Completed,
     {.stop = 36, .clearEvents = true, .resetUnanswered = true}, R::RestartUnconfirmed, 3, true, false, false},

    // The operator's Abort (or velt-flash's stop signal).
    {"abort: never reached", E::Interrupted, {0}, R::NotStarted, 0, false, false, false},
    {"abort: picked next", E::Interrupted, {14}, R::NotStarted, 0, false, false, false},
    {"abort: identifying", E::Interrupted, {15}, R::NotUpdated, 0, false, false, false},
    {"abort: asking its boot loader's version", E::Interrupted, {21}, R::NotUpdated, 0, false, false, false},
    {"abort: clearing", E::Interrupted, {22}, R::NoFirmware, 0, false, false, false},
    {"abort: cleared", E::Interrupted, {23}, R::NoFirmware, 0, false, false, false},
    {"abort: programming begun", E::Interrupted, {27}, R::NoFirmware, 0, false, false, false},
    {"abort: invited", E::Interrupted, {26}, R::NoFirmware, 0, false, false, false},
    {"abort: a line sent", E::Interrupted, {28}, R::NoFirmware, 0, false, false, false},
    {"abort: a line acknowledged", E::Interrupted, {.stop = 29, .atLine = 3}, R::NoFirmware, 3, false, false, false},
    {"abort: the reset sent", E::Interrupted, {31}, R::NotUpdated, 3, true, false, false},
    {"abort: the reset acknowledged", E::Interrupted, {32}, R::Updated, 3, true, false, true},
    {"abort: the reset acknowledged, events to remove", E::Interrupted, {32, false, true}, R::UpdatedEventsKept, 3,
     true, false, true},
    {"abort: the quiet wait", E::Interrupted, {33}, R::Updated, 3, true, false, true},
    {"abort: the quiet wait, events to remove", E::Interrupted, {33, false, true}, R::UpdatedEventsKept, 3, true,
     false, true},
    {"abort: removing its events", E::Interrupted, {34, false, true}, R::UpdatedEventsKept, 3, true, false, true},
    {"abort: its events removed", E::Interrupted, {35, false, true}, R::Updated, 3, true, false, true},
    {"abort: the last wait", E::Interrupted, {36}, R::Updated, 3, true, false, true},
    {"abort: failed before", E::Interrupted, {22, true}, R::NoFirmware, 0, false, true, false},
    {"abort: removing its events, its reset unanswered", E::Interrupted,
     {.stop = 34, .clearEvents = true, .resetUnanswered = true}, R::RestartUnconfirmed, 3, true, false, false},

    // A No to the events question (asked in the quiet waits, 33 and 36).
    {"No: never reached", E::Declined, {0}, R::NotStarted, 0, false, false, false},
    {"No: the quiet wait", E::Declined, {33}, R::UpdatedEventsKept, 3, true, false, true},
    {"No: the quiet wait, events to remove", E::Declined, {33, false, true}, R::UpdatedEventsKept, 3, true, false,
     true},
    {"No: the last wait", E::Declined, {36}, R::Updated, 3, true, false, true},
    {"No: written before", E::Declined, {36, false, true}, R::Updated, 3, true, false, true},
    {"No: failed before", E::Declined, {15, true}, R::Failed, 0, false, false, false},
    {"No: the last wait, its reset unanswered", E::Declined, {.stop = 36, .resetUnanswered = true},
     R::RestartUnconfirmed, 3, true, false, false},

    // The adapter was disconnected: from identification to the reset the
    // engine marks the card failed.
    {"lost adapter: never reached", E::Disconnected, {0}, R::NotStarted, 0, false, false, false},
    {"lost adapter: identifying", E::Disconnected, {15, true}, R::Failed, 0, false, false, false},
    {"lost adapter: asking its boot loader's version", E::Disconnected, {21, true}, R::Failed, 0, false, false, false},
    {"lost adapter: clearing", E::Disconnected, {22, true}, R::NoFirmware, 0, false, true, false},
    {"lost adapter: a line acknowledged", E::Disconnected, {.stop = 29, .failed = true, .atLine = 2}, R::NoFirmware,
     2, false, true, false},
    {"lost adapter: the reset sent", E::Disconnected, {31, true}, R::Failed, 3, false, false, false},
    {"lost adapter: the reset acknowledged", E::Disconnected, {32}, R::Updated, 3, true, false, false},
    {"lost adapter: the quiet wait", E::Disconnected, {33}, R::Updated, 3, true, false, false},
    {"lost adapter: removing its events", E::Disconnected, {34, false, true}, R::UpdatedEventsKept, 3, true, false,
     false},
    {"lost adapter: the last wait", E::Disconnected, {36}, R::Updated, 3, true, false, false},

    // A failure escaped a step and ended the worker.
    {"broken: clearing", E::Broken, {22}, R::NoFirmware, 0, false, false, false},
    {"broken: the last wait", E::Broken, {36}, R::Updated, 3, true, false, false},

    // The port did not open: whatever status the start left.
    {"not started", E::NotStarted, {0}, R::NotStarted, 0, false, false, false},
    {"not started: marked failed", E::NotStarted, {0, true}, R::NotStarted, 0, false, false, false},

    // Found in its boot loader by the search: it holds no firmware until
    // written.
    {"boot loader: never reached", E::Interrupted, {0, false, false, true}, R::NotStarted, 0, false, false, false},
    {"boot loader: identifying", E::Interrupted, {15, false, false, true}, R::NoFirmware, 0, false, false, false},
    {"boot loader: failed identifying", E::Completed, {15, true, false, true}, R::NoFirmware, 0, false, true, false},
    {"boot loader: written", E::Completed, {36, false, false, true}, R::Updated, 3, true, false, true},
};

}  // namespace

TEST(CardOutcome, EveryEndingAtEveryStep) {
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    const TCard card = Walked(e.card);
    const CardOutcome o = OutcomeOf(card, e.end);
    EXPECT_EQ(static_cast<int>(o.Result), static_cast<int>(e.result));
    EXPECT_EQ(o.LinesWritten, e.result == R::NotTicked ? 0 : e.lines);
    EXPECT_EQ(o.ImageWritten, e.imageWritten);
    EXPECT_EQ(o.StepFailed, e.stepFailed);
    TCards cards;
    cards[kAddr] = card;
    EXPECT_EQ(ReadBackCards(e.end, OutcomesOf(cards, e.end)), e.readBack ? 1u << kAddr : 0u);
  }
}

TEST(CardOutcome, ACardNotPresentIsNotTicked) {
  TCard c = Walked({36});
  c.Present = 0;
  EXPECT_EQ(OutcomeOf(c, ProcessEnd::Completed), CardOutcome{});
}
