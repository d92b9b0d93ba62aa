/*
 * Converts a record to JSON and back. ToJson and FromJson must agree on each key: a key renamed on
 * one side only raises no error, because Take leaves a missing field at its default. FromJson
 * first checks the shape of the object, then its format number, and only then reads the fields.
 */
#include "history/history_record.h"

#include <algorithm>

namespace velt::history {

using nlohmann::json;

// The keys are the stored format itself, and HistoryJson shows the same ones. Empty fields are
// written too.
json ToJson(const Record& R) {
  json cards = json::array();
  for (const CardEntry& c : R.Cards)
    cards.push_back({{"address", c.Address},
                     {"type", c.Type},
                     {"version_before", c.VersionBefore},
                     {"version_after", c.VersionAfter},
                     {"result", c.Result},
                     {"lines_written", c.LinesWritten},
                     {"lines_total", c.LinesTotal},
                     {"failed_stage", c.FailedStage},
                     {"seconds", c.Seconds}});
  return {{"format", R.Format},
          {"start", R.Start},
          {"end", R.End},
          {"program", R.Program},
          {"program_version", R.ProgramVersion},
          {"computer", R.Computer},
          {"port", R.Port},
          {"adapter", {{"by_id", R.Adapter.ById}, {"serial", R.Adapter.Serial}, {"description", R.Adapter.Description}}},
          {"image",
           {{"file", R.Image.File},
            {"built_in", R.Image.BuiltIn},
            {"sha256", R.Image.Sha256},
            {"header_version", R.Image.HeaderVersion},
            {"build_date", R.Image.BuildDate},
            {"firmware_version", R.Image.FirmwareVersion},
            {"lines", R.Image.Lines}}},
          {"ending", R.Ending},
          {"cards", cards}};
}

// An indent of -1 keeps the JSON on one line, and a line break inside a text is escaped, so the
// final newline is the only one. ReadHistory depends on this when it splits the file into lines.
std::string RecordLine(const Record& R) {
  // Whatever the texts hold (a port's name is the operator's), the line is
  // valid UTF-8 JSON: a bad byte is replaced.
  return ToJson(R).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

template <class T>
void Take(const json& J, const char* Key, T& Out) {
  // A missing or null field leaves Out as it was. A value of the wrong kind makes get throw, which
  // FromJson catches.
  if (J.contains(Key) && !J[Key].is_null()) Out = J[Key].get<T>();
}

}  // namespace

std::optional<Record> FromJson(const json& J, std::string& Why) {
  if (!J.is_object()) {
    Why = "not a JSON object";
    return std::nullopt;
  }
  // Only a whole number passes: both "1" as a text and 1.0 are refused here.
  if (!J.contains("format") || !J["format"].is_number_integer()) {
    Why = "no format version";
    return std::nullopt;
  }
  // Needed because contains is false on anything but an object: an adapter given as a text would
  // otherwise pass as one with empty fields. A null is refused as well.
  for (const char* part : {"adapter", "image"})
    if (J.contains(part) && !J[part].is_object()) {
      Why = std::string("its ") + part + " is not an object";
      return std::nullopt;
    }
  // The same holds for each card: a bare number in the list would become a card of default values.
  // An empty list passes.
  if (J.contains("cards") && (!J["cards"].is_array() || !std::all_of(J["cards"].begin(), J["cards"].end(), [](const json& c) {
        return c.is_object();
      }))) {
    Why = "its cards are not a list of objects";
    return std::nullopt;
  }
  Record r;
  try {
    Take(J, "format", r.Format);
    // Comes before the other fields are read, as their meaning depends on the format. With
    // kFormatVersion at 1, both 0 and 2 are refused.
    if (r.Format < 1 || r.Format > kFormatVersion) {
      Why = "format version " + std::to_string(r.Format) + " is not known to this program";
      return std::nullopt;
    }
    Take(J, "start", r.Start);
    Take(J, "end", r.End);
    Take(J, "program", r.Program);
    Take(J, "program_version", r.ProgramVersion);
    Take(J, "computer", r.Computer);
    Take(J, "port", r.Port);
    if (J.contains("adapter")) {
      const json& a = J["adapter"];
      Take(a, "by_id", r.Adapter.ById);
      Take(a, "serial", r.Adapter.Serial);
      Take(a, "description", r.Adapter.Description);
    }
    if (J.contains("image")) {
      const json& i = J["image"];
      Take(i, "file", r.Image.File);
      Take(i, "built_in", r.Image.BuiltIn);
      Take(i, "sha256", r.Image.Sha256);
      Take(i, "header_version", r.Image.HeaderVersion);
      Take(i, "build_date", r.Image.BuildDate);
      Take(i, "firmware_version", r.Image.FirmwareVersion);
      Take(i, "lines", r.Image.Lines);
    }
    Take(J, "ending", r.Ending);
    if (J.contains("cards"))
      for (const json& c : J.at("cards")) {
        // A fresh entry for each card, so a missing field gets its default and not the previous
        // card's value.
        CardEntry e;
        Take(c, "address", e.Address);
        Take(c, "type", e.Type);
        Take(c, "version_before", e.VersionBefore);
        Take(c, "version_after", e.VersionAfter);
        Take(c, "result", e.Result);
        Take(c, "lines_written", e.LinesWritten);
        Take(c, "lines_total", e.LinesTotal);
        Take(c, "failed_stage", e.FailedStage);
        Take(c, "seconds", e.Seconds);
        r.Cards.push_back(e);
      }
  } catch (const json::exception& e) {
    // One bad field, such as a port given as a number, drops the whole record; the half-filled one
    // is not returned.
    Why = std::string("a field of the wrong kind (") + e.what() + ")";
    return std::nullopt;
  }
  return r;
}

}  // namespace velt::history
