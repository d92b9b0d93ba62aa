#pragma once
// The history as velt-flash shows it: the runs chosen by a filter, as a
// table, JSON, CSV or a printable HTML page.
#include <optional>
#include <string>
#include <vector>

#include "history/history_record.h"

namespace velt::history {

struct Filter {
  std::string Since;        // ISO 8601 UTC: runs that began then or later; empty: all
  std::string Port;         // runs on this port (its name or the adapter's stable name); empty: all
  std::optional<int> Card;  // runs that wrote this address, with only its row; none: all
};

// The runs Filter lets through, in the order given (the file's: newest last).
std::vector<Record> Chosen(const std::vector<Record>& Records, const Filter& F);

// A block for each run: its time, port, program, image and how it ended,
// then a row for each card.
std::string HistoryTable(const std::vector<Record>& Records);
// The records as one JSON array.
std::string HistoryJson(const std::vector<Record>& Records);
// A header row, then a row for each card of each run (a run without cards:
// one row, its card fields empty).
std::string HistoryCsv(const std::vector<Record>& Records);
// One page, no script and nothing fetched: a table for each run, the
// outcomes in colour, the image's SHA-256. Made: when the page was made.
std::string HistoryHtml(const std::vector<Record>& Records, const std::string& Made);

}  // namespace velt::history
