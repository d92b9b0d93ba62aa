#include "engine/card_outcome.h"

#include "engine/steps.h"

namespace velt {

bool ImageWritten(const TCard& Card) {
  // The last line's acknowledgement moves the card on to its reset (31) and
  // ends its Erased; a card fails after it only when the adapter goes.
  return !Card.Erased && Card.Status >= kStepReset && Card.Status <= kStepQuietNext;
}

CardOutcome OutcomeOf(const TCard& Card, ProcessEnd End) {
  CardOutcome o;
  if (!Card.Present || !Card.Selected) return o;
  o.LinesWritten = Card.LinesDone;
  o.ImageWritten = ImageWritten(Card);
  // The step that picks the next card marks it before anything is sent to
  // it; a process that never began wrote at most a status nobody acted on.
  if (End == ProcessEnd::NotStarted || Card.Status == kStepNone || Card.Status == kStepNextCard) {
    o.Result = CardResult::NotStarted;
    return o;
  }
  // Reached with its memory cleared in this update (or found in its boot
  // loader by the search) and its last line not acknowledged: it holds no
  // firmware, however the process or its own steps ended.
  if (Card.Erased) {
    o.Result = CardResult::NoFirmware;
    o.StepFailed = Card.Status == kStepFailed;
    return o;
  }
  // A reset given up on after its time limit sends the steps on to the
  // card's events (34) as an acknowledged one does (32): its image is whole,
  // but it was never heard leaving its boot loader.
  switch (Card.Status) {
    case kStepFailed:
      o.Result = CardResult::Failed;
      break;
    case kStepAppLine:
    case kStepQuiet:
    case kStepEvents:
      // Past its reset, stopped before its stored events were removed: they
      // stay, after a No whatever the card held, otherwise when it held some
      // to remove.
      if (Card.ResetUnanswered)
        o.Result = CardResult::RestartUnconfirmed;
      else
        o.Result = End == ProcessEnd::Declined || Card.ClearEvents ? CardResult::UpdatedEventsKept
                                                                   : CardResult::Updated;
      break;
    case kStepEventsRemoved:
    case kStepQuietNext:
      o.Result = Card.ResetUnanswered ? CardResult::RestartUnconfirmed : CardResult::Updated;
      break;
    default:
      // Identified or asked its boot loader's version, its memory untouched;
      // or written to the last line (31) and stopped before the reset into
      // its application was acknowledged: it waits in its boot loader.
      o.Result = CardResult::NotUpdated;
      break;
  }
  return o;
}

CardOutcomes OutcomesOf(const TCards& Cards, ProcessEnd End) {
  CardOutcomes out;
  for (size_t a = 0; a < Cards.size(); ++a) out[a] = OutcomeOf(Cards[a], End);
  return out;
}

bool RunsWhatTheSearchRead(const TCard& Card) {
  if (Card.Status == kStepNone) return !Card.Erased;
  TCard reached = Card;
  reached.Present = reached.Selected = 1;
  return OutcomeOf(reached, ProcessEnd::Completed).IsUpdated();
}

bool EveryTickedCardUpdated(const CardOutcomes& Outcomes) {
  for (const CardOutcome& o : Outcomes)
    if (o.Result != CardResult::NotTicked && !o.IsUpdated()) return false;
  return true;
}

uint16_t ReadBackCards(ProcessEnd End, const CardOutcomes& Outcomes) {
  if (End == ProcessEnd::Disconnected || End == ProcessEnd::Broken || End == ProcessEnd::NotStarted) return 0;
  uint16_t cards = 0;
  for (int a = 0; a < kCardCount; ++a)
    if (Outcomes[static_cast<size_t>(a)].IsUpdated()) cards |= static_cast<uint16_t>(1u << a);
  return cards;
}

}  // namespace velt
