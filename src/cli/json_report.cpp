#include "cli/json_report.h"

#include <cctype>
#include <optional>

#include "cli/build_dates.h"
#include "cli/card_report.h"
#include "cli/json_layout.h"
#include "engine/current_firmware.h"
#include "firmware/firmware.h"
#include "history/card_words.h"
#include "tools/version_text.h"

namespace velt::flash {

namespace {

// Empty text is refused, so callers need no length test for it. The unsigned char matters: isdigit
// is undefined for negative values, which bytes above 127 can give as plain char.
bool Digits(const std::string& Text) {
  for (unsigned char c : Text)
    if (!std::isdigit(c)) return false;
  return !Text.empty();
}

// A text, or null when it is empty.
Json TextOrNull(const std::string& Text) { return Text.empty() ? Json(nullptr) : Json(Text); }

Json ImageJson(const JsonImage& Image) {
  Json j;
  j["version"] = Image.Version;
  j["build_time"] = Image.DateText;
  const std::optional<int64_t> seconds = BuildTimeSeconds(Image.DateText);
  // The header's text is kept as it stands in build_time; the day is null when that text gives no
  // seconds.
  j["date"] = seconds ? Json(cli::IsoDate(*seconds)) : Json(nullptr);
  j["built_in"] = Image.BuiltIn;
  j["file"] = TextOrNull(Image.File);
  j["lines"] = Image.Lines;
  j["card_version"] = TextOrNull(Image.CardVersion);
  return j;
}

// Message, error and image are left out when there is nothing to tell, rather than written as
// null.
Json Head(const JsonRun& Run) {
  Json j;
  j["command"] = Run.Command;
  j["port"] = Run.Port;
  j["result"] = Run.Result;
  if (!Run.EndMessage.empty()) j["message"] = Run.EndMessage;
  if (!Run.Error.empty()) j["error"] = Run.Error;
  if (Run.Image) j["image"] = ImageJson(*Run.Image);
  return j;
}

}  // namespace

std::string VersionNumber(const TCard& Card) { return history::VersionWord(Card); }

std::string IsoDay(const std::string& AppDate) {
  // The shape is tested before the cuts, which keeps substr within the text: "12-05-2009" splits
  // into 12, 05 and 2009. Only digits are checked, not whether the day exists.
  if (AppDate.size() != 10 || AppDate[2] != '-' || AppDate[5] != '-') return "";
  const std::string day = AppDate.substr(0, 2), month = AppDate.substr(3, 2), year = AppDate.substr(6, 4);
  if (!Digits(day + month + year)) return "";
  return year + "-" + month + "-" + day;
}

std::string JsonReport(const JsonRun& Run, const TCards& Cards, const UpdateOutcome* Update, size_t TotalLines,
                       const std::vector<std::string>& Warnings) {
  Json j = Head(Run);
  if (!Warnings.empty()) j["warnings"] = Warnings;
  j["cards"] = Json::array();
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = Cards[static_cast<size_t>(a)];
    if (!c.Present) continue;
    Json card;
    card["address"] = a;
    card["type"] = KindName(c);
    card["version"] = c.VersionText;
    card["date"] = c.AppDate;
    card["selected"] = c.Selected != 0;
    if (Update) {
      const CardOutcome& o = Update->Outcomes[static_cast<size_t>(a)];
      card["result"] = (Update->AlreadyCurrent >> a) & 1 ? kAlreadyCurrentWord : ResultWord(o.Result);
      // A card left without firmware because a step failed says so.
      if (o.StepFailed) card["failed"] = true;
      card["stage"] = Update->LastStage[static_cast<size_t>(a)];
      // The engine's counter stops one short of the last line, which the
      // card has acknowledged all the same.
      card["lines_done"] = o.ImageWritten ? static_cast<int64_t>(TotalLines) : int64_t{o.LinesWritten};
      card["lines_total"] = TotalLines;
      const ReadBack& read = Update->ReadBacks[static_cast<size_t>(a)];
      if (read.Asked) {
        // The version it reported when asked after the update; null: no answer.
        card["version_after"] = read.Reported ? Json(read.Reported->VersionText()) : Json(nullptr);
        card["date_after"] = read.Reported ? TextOrNull(IsoDay(CardDateText(read.Reported->Date))) : Json(nullptr);
        // Null where nothing can be compared: no answer, or an image without
        // the version its firmware reports.
        card["version_differs"] = read.Reported && !Update->ImageVersion.empty()
                                      ? Json(ReadBackDiffers(read, Update->ImageVersion))
                                      : Json(nullptr);
      }
    }
    card["version_number"] = TextOrNull(VersionNumber(c));
    card["date_iso"] = TextOrNull(IsoDay(c.AppDate));
    card["events"] = ((Run.CardsWithEvents >> a) & 1) != 0;
    // It runs the image's firmware already (null: the image does not tell).
    if (Run.Image)
      card["current"] = Run.Image->CardVersion.empty() ? Json(nullptr) : Json(RunsFirmware(c, Run.Image->CardVersion));
    j["cards"].push_back(card);
  }
  return LaidOutJson(j);
}

std::string JsonError(const JsonRun& Run) { return LaidOutJson(Head(Run)); }

std::string JsonPorts(const std::vector<PortInfo>& Ports) {
  Json j;
  j["command"] = "ports";
  j["ports"] = Json::array();
  for (const PortInfo& p : Ports)
    j["ports"].push_back({{"path", p.Path},
                          {"description", p.Description},
                          {"by_id", TextOrNull(p.ById)},
                          {"serial", TextOrNull(p.Serial)},
                          {"driver", TextOrNull(p.Driver)}});
  return LaidOutJson(j);
}

}  // namespace velt::flash
