#include "engine/card_texts.h"

namespace velt {

std::string StateText(const TCard& Card) {
  switch (Card.Status) {
    case 0:
      return Card.VersionText == "---" ? "No firmware" : "";
    case 2:
      return "Error!";
    case 15:
      return "Device identification";
    case 22:
      return "Memory clearing";
    case 23:
      return "Memory clearing completed";
    case 27: case 28: case 29: case 30:
      return "Firmware updating";
    case 31: case 32: case 33:
      return "Updating completing";
    case 34:
      return "Events removing ...";
    case 35:
      return "Events removed!";
    case 36:
      return "Updating completed";
    default:
      return "";
  }
}

std::string ProgressText(int32_t LinesDone, size_t Total) {
  if (LinesDone <= 0 || Total == 0) return "Firmware updating";
  return "Firmware updating " + std::to_string(static_cast<int64_t>(LinesDone) * 100 / static_cast<int64_t>(Total)) + "%";
}

}  // namespace velt
