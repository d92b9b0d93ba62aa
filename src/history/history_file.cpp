/*
 * Keeps the history as a text file with one JSON record on each line. Environment variables decide
 * where it is, a record is appended under a lock, and reading goes line by line so that a damaged
 * line costs only itself. Trouble with the file comes back as text for the caller to show.
 */
#include "history/history_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/files.h"
#include "tools/locked_append.h"

namespace velt::history {

namespace {

// An unset variable and an empty one look the same to the callers; getenv's null must not reach
// std::string.
std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

}  // namespace

std::string HistoryPath() {
  if (const std::string set = Env("VELT_HISTORY"); !set.empty()) return set;
#ifdef _WIN32
  const std::string local = Env("LOCALAPPDATA");
  return local.empty() ? "" : local + "\\VELT-1 Flash\\history.jsonl";
#else
  if (const std::string data = Env("XDG_DATA_HOME"); !data.empty()) return data + "/velt1flash/history.jsonl";
  const std::string home = Env("HOME");
  return home.empty() ? "" : home + "/.local/share/velt1flash/history.jsonl";
#endif
}

std::string AppendRecord(const std::string& Path, const Record& R) {
  const std::string head = "the history file " + (Path.empty() ? std::string("(none: no data folder)") : Path) +
                           " cannot be written: ";
  if (Path.empty()) return head + "set VELT_HISTORY";
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(Path).parent_path();
  // A bare file name has no parent folder, and there is nothing to make then.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return head + ec.message();
  std::string why;
  if (!AppendLocked(Path, RecordLine(R), why)) return head + why;
  return "";
}

HistoryRead ReadHistory(const std::string& Path) {
  HistoryRead out;
  if (!PathExists(Path)) return out;
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    out.Warnings.push_back(Path + ": cannot be read: " + WhyNotReadable(Path));
    return out;
  }
  size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank lines are skipped, so the number in a warning is the line's place in
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string why;
    // With false as the last argument, bad text gives a discarded value instead of an exception.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    std::optional<Record> r;
    if (j.is_discarded())
      why = "not JSON";
    else
      r = FromJson(j, why);
    if (r)
      out.Records.push_back(std::move(*r));
    else
      out.Warnings.push_back(Path + ": line " + std::to_string(number) + " is damaged (" + why + "); skipped");
  }
  return out;
}

}  // namespace velt::history
