/*
 * Makes the one-line JSON progress objects and decides how often a card's line is worth sending.
 * The pacer keeps the last line it let through, and only a true answer moves that mark.
 */
#include "cli/json_progress.h"

#include <nlohmann/json.hpp>

#include "engine/steps.h"

namespace velt::flash {

std::string SearchProgressJson(EngineStep Step, int Addr) {
  nlohmann::ordered_json j;
  j["progress"] = "search";
  switch (Step) {
    case kStepSearchQuiet:
      j["step"] = "quiet";
      break;
    case kStepSearchPass1:
    case kStepSearchPass2:
    case kStepSearchPass3:
      // Relies on the three pass steps having consecutive values: the second gives 1 + 1 = 2.
      j["pass"] = Step - kStepSearchPass1 + 1;
      j["of"] = kStepSearchPass3 - kStepSearchPass1 + 1;
      // The third pass asks every address at once.
      if (Step != kStepSearchPass3) j["address"] = Addr;
      break;
    default:
      return "";
  }
  return j.dump();
}

std::string CardProgressJson(int Addr, const std::string& Stage, int32_t LinesDone, size_t LinesTotal) {
  nlohmann::ordered_json j;
  j["progress"] = "card";
  j["address"] = Addr;
  j["stage"] = Stage;
  j["lines_done"] = LinesDone;
  j["lines_total"] = LinesTotal;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool CardProgressPacer::Due(int Addr, const std::string& Stage, uint32_t NowMs, bool Final) {
  // "Firmware updating 40%" and "Firmware updating 50%" are one stage.
  std::string stage = Stage.substr(0, Stage.find_first_of("0123456789"));
  while (!stage.empty() && stage.back() == ' ') stage.pop_back();
  const bool changed = Addr != addr_ || stage != stage_;
  // The unsigned difference survives the clock's wrap: from 4294966796 to 200 is 700 ms, so the
  // line waits. Final passes regardless.
  if (!changed && !Final && static_cast<uint32_t>(NowMs - lastMs_) < 1000) return false;
  addr_ = Addr;
  stage_ = stage;
  lastMs_ = NowMs;
  return true;
}

}  // namespace velt::flash
