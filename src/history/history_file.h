#pragma once
// The history file: where it is, a record appended to it, and its records
// read back.
#include <string>
#include <vector>

#include "history/history_record.h"

namespace velt::history {

// $VELT_HISTORY when set; else the user's data folder: on Linux
// $XDG_DATA_HOME/velt1flash/history.jsonl, or
// ~/.local/share/velt1flash/history.jsonl; on Windows
// %LOCALAPPDATA%\VELT-1 Flash\history.jsonl. Empty when none can be named.
std::string HistoryPath();

// Appends R's line to Path, whole or not at all, under the file's lock, and
// pushes it to the disk; the folders on the way are made. Empty when it
// was written; otherwise the warning to give ("the history file F cannot
// be written: why").
std::string AppendRecord(const std::string& Path, const Record& R);

struct HistoryRead {
  std::vector<Record> Records;    // in file order: oldest first
  std::vector<std::string> Warnings;  // "F: line 3 is damaged (...); skipped"
};

// Every record of Path; a line that is no record is skipped with a warning
// naming its number. A file that does not exist holds no records.
HistoryRead ReadHistory(const std::string& Path);

}  // namespace velt::history
