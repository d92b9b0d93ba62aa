/*
 * Turns what the engine decided about a card or a process into fixed words. The history stores
 * these words as text, and OutcomeClass in the views compares the outcome words letter by letter,
 * so a changed word must be changed there too.
 */
#include "history/card_words.h"

#include "tools/version_text.h"

namespace velt::history {

const char* KindWord(const TCard& Card) {
  if (Card.Kind == CardKind::Ours) return "VELT-1";
  if (Card.Kind == CardKind::Other) return "other";
  return Card.Erased ? "no firmware" : "unknown";
}

std::string VersionWord(const TCard& Card) {
  // One character outside '0' to '9' rejects the whole version.
  for (char c : Card.VersionDigits)
    if (c < '0' || c > '9') return "";
  // The length is passed along, so the digits need no closing zero byte.
  return VersionNumberText(std::string_view(Card.VersionDigits, sizeof Card.VersionDigits));
}

const char* OutcomeWord(CardResult Result) {
  switch (Result) {
    case CardResult::Updated: return "updated";
    case CardResult::UpdatedEventsKept: return "updated, events kept";
    case CardResult::NoFirmware: return "no firmware";
    case CardResult::Failed: return "failed";
    case CardResult::NotUpdated: return "not updated";
    case CardResult::NotStarted: return "not started";
    case CardResult::RestartUnconfirmed: return "restart not confirmed";
    // Leaves the switch for the final return, which also covers a value no case lists.
    case CardResult::NotTicked: break;
  }
  return "skipped";
}

const char* EndingWord(ProcessEnd End) {
  switch (End) {
    case ProcessEnd::Completed: return "completed";
    case ProcessEnd::NotStarted: return "not started";
    case ProcessEnd::Declined: return "declined";
    case ProcessEnd::Interrupted: return "interrupted";
    case ProcessEnd::Broken: return "broken";
    case ProcessEnd::Disconnected: return "disconnected";
  }
  return "unknown";
}

}  // namespace velt::history
