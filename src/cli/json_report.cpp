#include "cli/json_report.h"

#include <sstream>

#include "cli/card_report.h"
#include "tools/json_text.h"

namespace velt::flash {

std::string JsonReport(const JsonRun& Run, const TCards& Cards, const UpdateOutcome* Update, size_t TotalLines) {
  std::ostringstream j;
  j << "{\"command\": " << JsonText(Run.Command) << ", \"port\": " << JsonText(Run.Port)
    << ", \"result\": " << JsonText(Run.Result);
  if (!Run.EndMessage.empty()) j << ", \"message\": " << JsonText(Run.EndMessage);
  j << ",\n \"cards\": [";
  bool first = true;
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = Cards[static_cast<size_t>(a)];
    if (!c.Present) continue;
    j << (first ? "" : ",") << "\n  {\"address\": " << a << ", \"type\": " << JsonText(KindName(c))
      << ", \"version\": " << JsonText(c.VersionText) << ", \"date\": " << JsonText(c.AppDate)
      << ", \"selected\": " << (c.Selected ? "true" : "false");
    if (Update) {
      j << ", \"result\": " << JsonText(UpdateResult(c, a == Update->InProgress, Update->End))
        << ", \"stage\": " << JsonText(Update->LastStage[static_cast<size_t>(a)])
        << ", \"lines_done\": " << c.LinesDone << ", \"lines_total\": " << TotalLines;
    }
    j << "}";
    first = false;
  }
  j << "\n ]}\n";
  return j.str();
}

}  // namespace velt::flash
