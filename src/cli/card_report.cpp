#include "cli/card_report.h"

#include <cstdio>

#include "engine/card_texts.h"
#include "engine/current_firmware.h"
#include "history/card_words.h"
#include "tools/version_text.h"

namespace velt::flash {

namespace {

// The header and the card rows share this format, which keeps the columns aligned. Result is
// appended outside the buffer because its length is open, and snprintf would cut the row at 255
// characters.
std::string Row(const char* Addr, const char* Type, const char* Version, const char* Date, const char* Selected,
                const std::string& Result) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-5s %-11s %-10s %-11s %-9s", Addr, Type, Version, Date, Selected);
  return buf + Result + "\n";
}

}  // namespace

const char* KindName(const TCard& Card) { return history::KindWord(Card); }

const char* ResultWord(CardResult Result) { return history::OutcomeWord(Result); }

std::string RowResult(int Addr, const UpdateOutcome& Update) {
  if ((Update.AlreadyCurrent >> Addr) & 1) return std::string(kAlreadyCurrentWord) + ", left out";
  const std::string& stage = Update.LastStage[static_cast<size_t>(Addr)];
  const CardOutcome& o = Update.Outcomes[static_cast<size_t>(Addr)];
  std::string result;
  switch (o.Result) {
    case CardResult::Failed:
      return "Error! " + stage;
    case CardResult::NoFirmware:
      result = "no firmware: " + std::to_string(o.LinesWritten) + " of " + std::to_string(Update.TotalLines) +
               " lines written; update it again";
      return o.StepFailed ? result + " (Error! " + stage + ")" : result;
    case CardResult::Updated:
      result = "Updating completed";
      break;
    case CardResult::RestartUnconfirmed:
      result = std::string("written, restart not confirmed: ") + kPowerCycleAdvice;
      break;
    default:
      result = ResultWord(o.Result);
      break;
  }
  const std::string read = ReadBackText(Update.ReadBacks[static_cast<size_t>(Addr)], Update.ImageVersion);
  return read.empty() ? result : result + ", " + read;
}

bool ReadBackDiffers(const ReadBack& Read, const std::string& ImageVersion) {
  return Read.Reported && OtherThanImage(*Read.Reported, ImageVersion);
}

std::string ReadBackText(const ReadBack& Read, const std::string& ImageVersion) {
  // Not asked adds nothing to the row, while asked without an answer is reported.
  if (!Read.Asked) return "";
  if (!Read.Reported) return "no answer when asked for its version";
  const std::string now = "now " + CardVersionText(Read.Reported->Digits);
  return ReadBackDiffers(Read, ImageVersion) ? now + ", not the image's " + ImageVersion : now;
}

std::string CardReport(const TCards& Cards, const UpdateOutcome* After, const std::string& ImageVersion) {
  std::string out = Row("Addr", "Type", "Version", "Date", "Selected", After ? " Result" : "");
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = Cards[static_cast<size_t>(a)];
    if (!c.Present) continue;
    std::string result;
    if (After) result.append(" ").append(RowResult(a, *After));
    else if (RunsFirmware(c, ImageVersion)) result = " runs the image's firmware";
    out += Row(std::to_string(a).c_str(), KindName(c), c.VersionText.c_str(), c.AppDate.c_str(),
               c.Selected ? "yes" : "no", result);
  }
  return out;
}

}  // namespace velt::flash
