#include "cli/search_progress.h"

#include "cli/json_progress.h"
#include "engine/steps.h"

namespace velt::flash {

std::string SearchLine(EngineStep Step, int Addr) {
  const std::string address = ", address " + std::to_string(Addr);
  switch (Step) {
    case kStepSearchQuiet:
      return "search: waiting for a quiet bus";
    case kStepSearchPass1:
      return "search: pass 1 of 3 (by type)" + address;
    case kStepSearchPass2:
      return "search: pass 2 of 3 (by application)" + address;
    case kStepSearchPass3:
      return "search: pass 3 of 3 (cards in their boot loader)";
    default:
      return "";
  }
}

std::string SearchLineKey(EngineStep Step, int Addr) {
  const bool byAddress = Step == kStepSearchPass1 || Step == kStepSearchPass2;
  std::string key = std::to_string(Step);
  // Whole division puts four addresses under one key: 4 to 7 all give 1, and 8 prints the next
  // line.
  if (byAddress) key.append("/").append(std::to_string(Addr / 4));
  return key;
}

void SearchPrinter::Show(EngineStep Step, int Addr) {
  if (silent_) {
    const std::string json = SearchProgressJson(Step, Addr);
    if (json.empty() || json == lastJson_) return;
    lastJson_ = json;
    out_.JsonLine(json);
    return;
  }
  const std::string line = SearchLine(Step, Addr);
  if (line.empty()) return;
  if (tty_) {
    out_.Progress(line);
    return;
  }
  const std::string key = SearchLineKey(Step, Addr);
  if (key == lastKey_) return;
  lastKey_ = key;
  out_.Out(line + "\n");
}

void SearchPrinter::EndLine() {
  if (tty_) out_.EndProgress();
}

}  // namespace velt::flash
