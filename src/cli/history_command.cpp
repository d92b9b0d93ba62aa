#include "cli/history_command.h"

#include <iostream>

#include "history/history_file.h"
#include "history/history_views.h"
#include "history/run_recorder.h"
#include "tools/files.h"

namespace velt::flash {

int RunHistory(const Options& o) {
  const std::string path = history::HistoryPath();
  if (path.empty()) {
    std::cerr << "velt-flash: no history file can be named: set VELT_HISTORY (or HOME)\n";
    return 2;
  }
  const history::HistoryRead read = history::ReadHistory(path);
  for (const std::string& w : read.Warnings) std::cerr << "velt-flash: warning: " << w << "\n";
  const std::vector<history::Record> runs =
      history::Chosen(read.Records, {o.since, o.historyPort, o.historyCard});
  if (!o.html.empty()) {
    std::string why;
    if (!WriteFileAtomically(o.html, history::HistoryHtml(runs, history::IsoUtc(history::WallClock::now())), why)) {
      std::cerr << "velt-flash: " << o.html << ": cannot be written: " << why << "\n";
      return 2;
    }
    std::cout << "wrote " << runs.size() << (runs.size() == 1 ? " run" : " runs") << " to " << o.html << "\n";
    return 0;
  }
  if (o.json)
    std::cout << history::HistoryJson(runs);
  else if (o.csv)
    std::cout << history::HistoryCsv(runs);
  else if (runs.empty())
    std::cout << (read.Records.empty() ? "no update is recorded in " + path : "no update recorded in " + path + " matches")
              << "\n";
  else
    std::cout << history::HistoryTable(runs);
  return 0;
}

}  // namespace velt::flash
