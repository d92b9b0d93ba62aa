#pragma once
// One update as the history keeps it: a JSON object on a line of its own.
// Every record names its format (kFormatVersion); a reader takes any record
// of a format it knows and leaves out the fields it does not know.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velt::history {

inline constexpr int kFormatVersion = 1;

struct AdapterEntry {
  std::string ById;    // its stable name (/dev/serial/by-id/...); empty where unknown
  std::string Serial;  // the USB device's serial number; empty where unknown
  std::string Description;
  bool operator==(const AdapterEntry&) const = default;
};

struct ImageEntry {
  std::string File;             // the file's name; empty for the built-in image
  bool BuiltIn = false;
  std::string Sha256;           // of the image file, or of the built-in image's bytes
  std::string HeaderVersion;    // the header's text, "1.02"
  std::string BuildDate;        // the header's build time, ISO 8601 UTC; empty when it is none
  std::string FirmwareVersion;  // what a card reports once written; empty when the image does not tell
  size_t Lines = 0;             // its program lines
  bool operator==(const ImageEntry&) const = default;
};

struct CardEntry {
  int Address = 0;
  std::string Type;           // "VELT-1", "no firmware", ...
  std::string VersionBefore;  // "1.01" from the search; empty when it gave none
  std::string VersionAfter;   // read back after the update; empty when not read or not answered
  std::string Result;         // the engine's outcome in words: "updated", "no firmware", ...
  int LinesWritten = 0;
  size_t LinesTotal = 0;
  std::string FailedStage;    // the stage a failing step was in; empty when none failed
  double Seconds = 0;         // the time the update spent on the card
  bool operator==(const CardEntry&) const = default;
};

struct Record {
  int Format = kFormatVersion;
  std::string Start, End;  // ISO 8601 UTC, "2027-01-04T19:07:14Z"
  std::string Program, ProgramVersion, Computer;
  std::string Port;
  AdapterEntry Adapter;
  ImageEntry Image;
  std::string Ending;  // how the process ended: "completed", "interrupted", ...
  std::vector<CardEntry> Cards;  // the ticked cards, by address
  bool operator==(const Record&) const = default;
};

nlohmann::json ToJson(const Record& R);
// The record's line: its JSON on one line and the line's end.
std::string RecordLine(const Record& R);
// A record from its JSON; nothing, with Why, when it is none of a format
// this reader knows.
std::optional<Record> FromJson(const nlohmann::json& J, std::string& Why);

}  // namespace velt::history
