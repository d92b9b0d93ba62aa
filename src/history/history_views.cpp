/*
 * Filters the stored records and renders them as a table, JSON, CSV or HTML. Chosen narrows the
 * list, and each renderer then builds its whole output as one string, without touching a file.
 * Small helpers keep image names, line counts and times alike between the forms. Each form has its
 * own escaping: Csv and Html treat the texts field by field, the JSON library does it for JSON,
 * and the table prints texts as they are.
 */
#include "history/history_views.h"

#include <cstdio>

namespace velt::history {

namespace {

// The test for an empty ById keeps a record without a stable name from matching an empty Port.
bool OnPort(const Record& R, const std::string& Port) { return R.Port == Port || (!R.Adapter.ById.empty() && R.Adapter.ById == Port); }

std::string Lines(const CardEntry& C) { return std::to_string(C.LinesWritten) + "/" + std::to_string(C.LinesTotal); }

// Rounds to one decimal: 12.34 becomes "12.3 s".
std::string Seconds(double S) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", S);
  return buf;
}

std::string ImageName(const ImageEntry& I) { return I.BuiltIn ? std::string("built-in image") : I.File; }

// The kind of outcome, for its colour: good, bad (the card may hold no
// working firmware), left (not written, as it was), none.
const char* OutcomeClass(const std::string& Result) {
  if (Result == "updated" || Result == "updated, events kept") return "good";
  if (Result == "no firmware" || Result == "failed") return "bad";
  if (Result == "skipped") return "none";
  // Takes in "not updated" and "not started", and also a word this program does not know, since
  // the text comes from the file.
  return "left";
}

// Quotes a field only when a comma, a quote or a line break would split it, and doubles the quotes
// inside: a "b" becomes "a ""b""".
std::string Csv(const std::string& Field) {
  if (Field.find_first_of(",\"\r\n") == std::string::npos) return Field;
  std::string out = "\"";
  for (char c : Field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Works in one pass over the input, so the ampersands it produces are not escaped again: a<b&c
// becomes a&lt;b&amp;c. Quotes are covered too, which makes the result fit for a quoted attribute
// as well as for text.
std::string Html(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Returns a string of its own, which lives to the end of the calling statement; that is why the
// table code can pass its c_str() straight to snprintf.
std::string Or(const std::string& Text, const char* None) { return Text.empty() ? None : Text; }

}  // namespace

std::vector<Record> Chosen(const std::vector<Record>& Records, const Filter& F) {
  std::vector<Record> out;
  // Taken by value because its cards may be cut down below, while the caller's records stay whole.
  for (Record r : Records) {
    // Comparing as text works because ISO 8601 UTC times of one layout sort by time. A bare date
    // works too: "2027-01-04" sorts before "2027-01-04T19:07:14Z", so that run is kept, as is one
    // that began exactly at Since.
    if (!F.Since.empty() && r.Start < F.Since) continue;
    if (!F.Port.empty() && !OnPort(r, F.Port)) continue;
    // Tests whether an address was given, not its value, so address 0 can be chosen. A run without
    // that card is dropped altogether.
    if (F.Card) {
      std::vector<CardEntry> only;
      for (const CardEntry& c : r.Cards)
        if (c.Address == *F.Card) only.push_back(c);
      if (only.empty()) continue;
      r.Cards = only;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string HistoryTable(const std::vector<Record>& Records) {
  std::string out;
  char buf[512];
  for (const Record& r : Records) {
    std::snprintf(buf, sizeof buf, "%s  %s  %s %s on %s: %s\n", r.Start.c_str(), r.Port.c_str(), r.Program.c_str(),
                  r.ProgramVersion.c_str(), Or(r.Computer, "?").c_str(), r.Ending.c_str());
    out += buf;
    std::snprintf(buf, sizeof buf, "  image %s, version %s, firmware %s, sha256 %s\n", ImageName(r.Image).c_str(),
                  r.Image.HeaderVersion.c_str(), Or(r.Image.FirmwareVersion, "?").c_str(), r.Image.Sha256.c_str());
    out += buf;
    // A run without cards gets this one line and no column titles.
    if (r.Cards.empty()) {
      out += "  no card\n";
      continue;
    }
    // The widths here must match those of the card rows below. They are minimums: "restart not
    // confirmed" has 21 characters and fits the 22 of its column, while a longer text pushes the
    // rest of its row to the right.
    std::snprintf(buf, sizeof buf, "  %-5s %-12s %-7s %-7s %-22s %-11s %-8s %s\n", "card", "type", "before", "after",
                  "result", "lines", "time", "failed stage");
    out += buf;
    for (const CardEntry& c : r.Cards) {
      std::snprintf(buf, sizeof buf, "  %-5d %-12s %-7s %-7s %-22s %-11s %-8s %s\n", c.Address, c.Type.c_str(),
                    Or(c.VersionBefore, "-").c_str(), Or(c.VersionAfter, "-").c_str(), c.Result.c_str(),
                    Lines(c).c_str(), Seconds(c.Seconds).c_str(), c.FailedStage.c_str());
      out += buf;
    }
  }
  return out;
}

std::string HistoryJson(const std::vector<Record>& Records) {
  nlohmann::json all = nlohmann::json::array();
  for (const Record& r : Records) all.push_back(ToJson(r));
  // Indented by two for reading, unlike the line in the file. Without the replace handler, a byte
  // that is not valid UTF-8 would make dump throw.
  return all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string HistoryCsv(const std::vector<Record>& Records) {
  // Fourteen columns for the run, then nine for the card. The order must match the two places
  // below that fill them.
  std::string out =
      "start,end,program,program_version,computer,port,adapter_by_id,adapter_serial,image_file,image_sha256,"
      "image_version,image_build_date,firmware_version,ending,address,type,version_before,version_after,result,"
      "lines_written,lines_total,failed_stage,seconds\r\n";
  for (const Record& r : Records) {
    std::string head;
    // The run's fourteen fields, in the order of the header row. Each is followed by a comma, so
    // the card's fields can be joined on directly, and the result is repeated for each card of the
    // run.
    for (const std::string& f : {r.Start, r.End, r.Program, r.ProgramVersion, r.Computer, r.Port, r.Adapter.ById,
                                 r.Adapter.Serial, ImageName(r.Image), r.Image.Sha256, r.Image.HeaderVersion,
                                 r.Image.BuildDate, r.Image.FirmwareVersion, r.Ending})
      head += Csv(f) + ",";
    // Eight commas part the nine empty card fields, so the row has as many columns as the others.
    if (r.Cards.empty()) out += head + ",,,,,,,,\r\n";
    for (const CardEntry& c : r.Cards) {
      char seconds[32];
      // Without the " s" that Seconds adds, so the column holds plain numbers.
      std::snprintf(seconds, sizeof seconds, "%.1f", c.Seconds);
      out += head + std::to_string(c.Address) + "," + Csv(c.Type) + "," + Csv(c.VersionBefore) + "," +
             Csv(c.VersionAfter) + "," + Csv(c.Result) + "," + std::to_string(c.LinesWritten) + "," +
             std::to_string(c.LinesTotal) + "," + Csv(c.FailedStage) + "," + seconds + "\r\n";
    }
  }
  return out;
}

std::string HistoryHtml(const std::vector<Record>& Records, const std::string& Made) {
  // The class names good, bad, left and none in the style sheet are those OutcomeClass returns; a
  // name changed in one place loses its colour.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>VELT-1 update report</title>\n<style>\n"
      "body { font-family: sans-serif; font-size: 10pt; margin: 1.5em; color: #000; }\n"
      "h1 { font-size: 14pt; } h2 { font-size: 11pt; margin: 1.2em 0 0.3em; }\n"
      "table { border-collapse: collapse; margin-bottom: 0.5em; }\n"
      "th, td { border: 1px solid #888; padding: 2px 6px; text-align: left; }\n"
      "th { background: #eee; } .facts td { border: none; padding: 0 8px 0 0; }\n"
      ".sha { font-family: monospace; font-size: 9pt; }\n"
      ".good { background: #c8f0c8; } .bad { background: #f8c0c0; } .left { background: #fbe3b0; }\n"
      ".none { color: #666; }\n"
      "section { page-break-inside: avoid; }\n"
      "@media print { body { margin: 0; } th, td { -webkit-print-color-adjust: exact; print-color-adjust: exact; } }\n"
      "</style>\n</head>\n<body>\n<h1>VELT-1 update report</h1>\n<p>" +
      std::to_string(Records.size()) + (Records.size() == 1 ? " run" : " runs") + ", made " + Html(Made) + ".</p>\n";
  for (const Record& r : Records) {
    // The dashes are added outside Html, which would turn their ampersands into visible text.
    out += "<section>\n<h2>" + Html(r.Start) + " &ndash; " + Html(r.Port) + " &ndash; " + Html(r.Ending) + "</h2>\n";
    out += "<table class=\"facts\">\n";
    // Adds one row of the facts table. Value is escaped here, so callers pass plain text; escaping
    // it beforehand would do it twice. Name and Class go in as they are and must be fixed texts.
    auto fact = [&out](const char* Name, const std::string& Value, const char* Class = nullptr) {
      out += std::string("<tr><td>") + Name + "</td><td" + (Class ? std::string(" class=\"") + Class + "\"" : "") +
             ">" + Html(Value) + "</td></tr>\n";
    };
    fact("Began, ended", r.Start + ", " + r.End);
    fact("Program", r.Program + " " + r.ProgramVersion + " on " + Or(r.Computer, "?"));
    // The stable name and the serial number appear only when known: port P with serial 42 and no
    // stable name gives "P, serial 42".
    fact("Port", r.Port + (r.Adapter.ById.empty() ? "" : " (" + r.Adapter.ById + ")") +
                     (r.Adapter.Serial.empty() ? "" : ", serial " + r.Adapter.Serial));
    fact("Image", ImageName(r.Image) + ", version " + r.Image.HeaderVersion +
                      (r.Image.BuildDate.empty() ? "" : ", built " + r.Image.BuildDate) + ", firmware " +
                      Or(r.Image.FirmwareVersion, "?") + ", " + std::to_string(r.Image.Lines) + " lines");
    fact("SHA-256", r.Image.Sha256, "sha");
    out += "</table>\n<table>\n<tr><th>Card</th><th>Type</th><th>Before</th><th>After</th><th>Result</th>"
           "<th>Lines</th><th>Time</th><th>Failed stage</th></tr>\n";
    // The address, line count and time are formatted from numbers and need no escaping; the card's
    // texts go through Html.
    for (const CardEntry& c : r.Cards)
      out += "<tr><td>" + std::to_string(c.Address) + "</td><td>" + Html(c.Type) + "</td><td>" +
             Html(Or(c.VersionBefore, "-")) + "</td><td>" + Html(Or(c.VersionAfter, "-")) + "</td><td class=\"" +
             OutcomeClass(c.Result) + "\">" + Html(c.Result) + "</td><td>" + Lines(c) + "</td><td>" +
             Seconds(c.Seconds) + "</td><td>" + Html(c.FailedStage) + "</td></tr>\n";
    // Spans the eight columns of the heading row; a column added there must be counted here.
    if (r.Cards.empty()) out += "<tr><td colspan=\"8\">no card</td></tr>\n";
    out += "</table>\n</section>\n";
  }
  return out + "</body>\n</html>\n";
}

}  // namespace velt::history
