/*
 * Turns a card's status, an update's outcomes or a line count into the words shown to the
 * operator, reading only its arguments and keeping no state.
 */
#include "engine/card_texts.h"

#include "engine/steps.h"

namespace velt {

std::string StateText(const TCard& Card) {
  // Tested before the switch: the programming statuses have no case there and would fall to the
  // empty default.
  if (IsProgramming(Card.Status)) return "Firmware updating";
  switch (Card.Status) {
    case kStepNone:
      return Card.Erased ? "No firmware" : "";
    case kStepFailed:
      return "Error!";
    case kStepIdentify:
      return "Device identification";
    case kStepClearing:
      return "Memory clearing";
    case kStepCleared:
      return "Memory clearing completed";
    case kStepReset: case kStepAppLine: case kStepQuiet:
      return "Updating completing";
    case kStepEvents:
      return "Events removing ...";
    case kStepEventsRemoved:
      return "Events removed!";
    case kStepQuietNext:
      return Card.ResetUnanswered ? "Restart not confirmed" : "Updating completed";
    default:
      return "";
  }
}

std::string EndMessage(const CardOutcomes& Outcomes) {
  return EveryTickedCardUpdated(Outcomes) ? "Updating completed successfully." : "Updating completed with errorrs!";
}

std::string ProgressText(int32_t LinesDone, size_t Total) {
  if (LinesDone <= 0 || Total == 0) return "Firmware updating";
  // Widened to 64 bits because the product with 100 can overflow 32; the division rounds down, so
  // 199 of 200 lines reads 99%.
  return "Firmware updating " + std::to_string(static_cast<int64_t>(LinesDone) * 100 / static_cast<int64_t>(Total)) + "%";
}

}  // namespace velt
