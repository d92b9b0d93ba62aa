// velt-flash: search and update cards without a window.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/headless_host.h"
#include "engine/card_texts.h"
#include "engine/data_mod.h"
#include "firmware/builtin_image.h"
#include "firmware/firmware.h"
#include "serial/comm64.h"
#include "serial/port_list.h"
#include "serial/stored_settings.h"
#include "tools/files.h"
#include "tools/json_text.h"
#include "tools/terminal.h"

namespace {

using namespace velt;

enum Exit { kOk = 0, kCardFailed = 1, kUsage = 2, kNoPort = 3, kInterrupted = 130 };

const char* kUsageText =
    "usage:\n"
    "  velt-flash ports\n"
    "  velt-flash search --port PATH [--yes | --no] [--json] [--log FILE]\n"
    "  velt-flash update --port PATH [--image FILE] [--cards 0,3,...] [--yes | --no]\n"
    "                    [--json] [--log FILE]\n"
    "  update searches the bus, then updates the cards the search selected; --cards\n"
    "  restricts the update to those addresses and adds any the search did not find.\n"
    "  --yes/--no answer the question about a card's stored events (asked on the\n"
    "  terminal otherwise, and answered No without one).\n"
    "exit codes: 0 success, 1 a card failed or the process stopped early, 2 usage or\n"
    "            image error, 3 port error, 130 interrupted\n";

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void OnSigint(int) { gInterrupted = 1; }

struct Options {
  std::string command, port, image, log;
  std::vector<int> cards;
  bool cardsGiven = false, json = false;
  HeadlessHost::Answer answer = HeadlessHost::Answer::Ask;
};

struct UsageError {
  std::string what;
};

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) throw UsageError{"no command"};
  o.command = a[0];
  if (o.command != "ports" && o.command != "search" && o.command != "update" && o.command != "--help")
    throw UsageError{"unknown command " + o.command};
  bool yes = false, no = false;
  for (size_t i = 1; i < a.size(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= a.size()) throw UsageError{a[i] + " needs a value"};
      return a[++i];
    };
    if (a[i] == "--port") o.port = value();
    else if (a[i] == "--image") o.image = value();
    else if (a[i] == "--log") o.log = value();
    else if (a[i] == "--json") o.json = true;
    else if (a[i] == "--yes") yes = true;
    else if (a[i] == "--no") no = true;
    else if (a[i] == "--help") o.command = "--help";
    else if (a[i] == "--cards") {
      o.cardsGiven = true;
      std::stringstream ss(value());
      for (std::string item; std::getline(ss, item, ',');) {
        try {
          size_t used = 0;
          const int n = std::stoi(item, &used);
          if (used != item.size() || n < 0 || n > 15) throw 0;
          o.cards.push_back(n);
        } catch (...) {
          throw UsageError{"--cards takes addresses 0 to 15: " + item};
        }
      }
    } else {
      throw UsageError{"unknown argument " + a[i]};
    }
  }
  if (yes && no) throw UsageError{"--yes and --no together"};
  if (yes) o.answer = HeadlessHost::Answer::Yes;
  if (no) o.answer = HeadlessHost::Answer::No;
  if ((o.command == "search" || o.command == "update") && o.port.empty()) throw UsageError{"--port is needed"};
  if (o.command != "update" && (!o.image.empty() || o.cardsGiven)) throw UsageError{"--image and --cards belong to update"};
  return o;
}

class StderrMessages : public MessageSink {
 public:
  explicit StderrMessages(std::string file) : file_(std::move(file)) {}
  void ShowMessage(const std::string& Text) override {
    std::cerr << "velt-flash: " << (file_.empty() ? "built-in image" : file_) << ": " << Text << "\n";
  }

 private:
  std::string file_;
};

const char* KindName(const TCard& c) {
  if (c.Kind == 1) return "VELT-1";
  if (c.Kind == 2) return "other";
  return c.VersionText == "---" ? "no firmware" : "unknown";
}

class Run {
 public:
  explicit Run(const Options& o)
      : o_(o), comm_(ui_), host_(comm_, SystemClock::Instance()), dm_(comm_, ui_, host_, Records) {
    host_.SetEngine(&dm_);
    host_.EventsAnswer = o.answer;
    host_.AskOperator = [] { return AskOnTerminal(); };
    // The port's stored settings, as the window's data module has them; each
    // process then sets the cards' line settings itself.
    comm_.DeviceName = o.port;
    ApplyStoredSettings(comm_);
    tty_ = IsTerminal(StdStream::Out) && !o.json;
    if (!o.log.empty()) {
      log_.open(o.log);
      host_.OnLog = [this](const std::string& line) { log_ << line << "\n"; };
    }
    host_.OnState = [this](uint8_t n) { OnState(n); };
  }

  int TrialOpen() {
    if (comm_.Open()) {
      comm_.Close();
      SleepMs(500);
      return kOk;
    }
    std::cerr << "velt-flash: " << comm_.LastOpenError() << "\n";
    return kNoPort;
  }

  // Runs a process to its end and tells how it ended.
  ProcessEnd Process(uint8_t mode) {
    updating_ = mode == kModeUpdate;
    host_.BeginProcess();
    if (!(updating_ ? dm_.StartUpdate() : dm_.StartSearch())) {
      std::cerr << "velt-flash: " << comm_.LastOpenError() << "\n";
      return end_ = ProcessEnd::NotStarted;
    }
    while (dm_.Busy()) {
      ui_.PumpUntil([&] { return !dm_.Busy() || gInterrupted; }, 250);
      if (gInterrupted) {
        Abort();
        return end_ = ProcessEnd::Interrupted;
      }
      Progress(false);
    }
    ui_.Pump();
    EndLine();
    // Only the engine's end state is success: a worker that ended otherwise
    // left its process half done.
    end_ = host_.Ending(mode);
    if (end_ == ProcessEnd::Broken) {
      std::cerr << "velt-flash: the " << (mode == kModeUpdate ? "update" : "search") << " stopped in step "
                << static_cast<int>(dm_.GetStep()) << " before its end (a failure inside the engine)\n";
    }
    return end_;
  }

  void ApplyCardChoice() {
    if (!o_.cardsGiven) return;
    std::set<int> wanted(o_.cards.begin(), o_.cards.end());
    for (int a = 0; a < kCardCount; ++a) {
      dm_.Cards().Edit(a, [&](TCard& c) {
        if (!wanted.count(a)) {
          c.Selected = 0;
        } else if (!c.Present) {
          MarkAddedByHand(c);  // as the Add button: a card the search did not find
        } else if (c.Kind != 2) {
          c.Selected = 1;
        }
      });
    }
  }

  int Selected() {
    int n = 0;
    for (auto& c : dm_.Cards().Snapshot()) n += c.Present && c.Selected;
    return n;
  }

  void ResetStatuses() {
    dm_.Cards().ClearStatuses();
  }

  void PrintTable(bool afterUpdate) {
    if (o_.json) return;
    const TCards cards = dm_.Cards().Snapshot();
    std::printf("%-5s %-11s %-10s %-11s %-9s%s\n", "Addr", "Type", "Version", "Date", "Selected",
                afterUpdate ? " Result" : "");
    for (int a = 0; a < kCardCount; ++a) {
      const TCard& c = cards[static_cast<size_t>(a)];
      if (!c.Present) continue;
      std::string result;
      if (afterUpdate) result.append(" ").append(ResultText(a, c));
      std::printf("%-5d %-11s %-10s %-11s %-9s%s\n", a, KindName(c), c.VersionText.c_str(), c.AppDate.c_str(),
                  c.Selected ? "yes" : "no", result.c_str());
    }
  }

  void PrintJson(const char* result) {
    if (!o_.json) return;
    const TCards cards = dm_.Cards().Snapshot();
    std::ostringstream j;
    j << "{\"command\": " << JsonText(o_.command) << ", \"port\": " << JsonText(o_.port)
      << ", \"result\": " << JsonText(result);
    if (!host_.EndMessage().empty()) j << ", \"message\": " << JsonText(host_.EndMessage());
    j << ",\n \"cards\": [";
    bool first = true;
    for (int a = 0; a < kCardCount; ++a) {
      const TCard& c = cards[static_cast<size_t>(a)];
      if (!c.Present) continue;
      j << (first ? "" : ",") << "\n  {\"address\": " << a << ", \"type\": " << JsonText(KindName(c))
        << ", \"version\": " << JsonText(c.VersionText) << ", \"date\": " << JsonText(c.AppDate)
        << ", \"selected\": " << (c.Selected ? "true" : "false");
      if (o_.command == "update") {
        j << ", \"result\": " << JsonText(UpdateResult(c, a == InProgress(), end_))
          << ", \"stage\": " << JsonText(lastStage_[a]) << ", \"lines_done\": " << c.LinesDone << ", \"lines_total\": " << Records.size();
      }
      j << "}";
      first = false;
    }
    j << "\n ]}\n";
    std::cout << j.str();
  }

  bool AnyFailed() { return dm_.AnyCardFailed(); }

  // The card in progress when the update ended, or -1.
  int InProgress() const {
    const int a = dm_.GetCurAddr();
    return a >= 0 && a < kCardCount && end_ != ProcessEnd::Completed ? a : -1;
  }

  TDataMod& Engine() { return dm_; }
  HeadlessHost& Host() { return host_; }

 private:
  static bool AskOnTerminal() {
    if (!IsTerminal(StdStream::In)) return false;
    std::cerr << "There are events for monitoring station.\nUpdating means removing them!\nStart updating? [y/N] "
              << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    return line == "y" || line == "Y" || line == "yes";
  }

  std::string ResultText(int a, const TCard& c) {
    if (c.Status == kStepFailed) return "Error! " + lastStage_[a];
    const std::string word = UpdateResult(c, a == InProgress(), end_);
    const std::string t = StateText(c);
    return word == "updated" && !t.empty() ? t : word;
  }

  void OnState(uint8_t n) {
    if (!updating_) return;
    const int a = dm_.GetCurAddr();
    if (a < 0 || a >= kCardCount) {
      Progress(true);
      return;
    }
    const TCard c = dm_.Cards().Card(a);
    if (a != current_) {
      Progress(true);
      current_ = a;
      lineStart_ = 0;
    }
    if (n == kStepFailed) {
      EndLine();
      std::printf("card %d: Error! %s\n", a, lastStage_[a].c_str());
      std::fflush(stdout);
      current_ = -1;
      return;
    }
    if (IsWritingLines(n)) {
      if (lineStart_ == 0) {
        lineStart_ = GetTicks();
        linesAtStart_ = c.LinesDone;
      }
    }
    const std::string stage = IsProgramming(c.Status) ? ProgressText(c.LinesDone, Records.size()) : StateText(c);
    if (!stage.empty() && c.Status != kStepFailed) lastStage_[a] = stage;
    Progress(false);
    if (n == kStepQuietNext) {
      Progress(true);
      current_ = -1;
    }
  }

  void Progress(bool finishLine) {
    if (o_.json || current_ < 0) return;
    const TCard c = dm_.Cards().Card(current_);
    std::string line = "card " + std::to_string(current_) + ": " + lastStage_[current_];
    if (IsProgramming(c.Status) && !Records.empty()) {
      char buf[128];
      const double secs = lineStart_ ? (GetTicks() - lineStart_) / 1000.0 : 0;
      const double rate = secs > 0.2 ? (c.LinesDone - linesAtStart_) / secs : 0;
      const double left = rate > 0 ? (static_cast<double>(Records.size()) - c.LinesDone) / rate : 0;
      std::snprintf(buf, sizeof buf, " (%d/%zu lines, %.1f lines/s, %d:%02d left)", c.LinesDone, Records.size(), rate,
                    static_cast<int>(left) / 60, static_cast<int>(left) % 60);
      line += buf;
    }
    if (lastStage_[current_].empty()) return;
    if (tty_) {
      std::printf("\r%-100s", line.c_str());
      if (finishLine) std::printf("\n");
      std::fflush(stdout);
    } else {
      // Plain lines: each stage once, and progress every tenth of the lines.
      const std::string key = lastStage_[current_].substr(0, 17) +
                              std::to_string(Records.empty() ? 0 : c.LinesDone * 10 / static_cast<int32_t>(Records.size()));
      if (key != lastPrinted_ || finishLine) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      }
      lastPrinted_ = key;
      return;
    }
    lastPrinted_ = line;
  }

  void EndLine() {
    if (tty_ && current_ >= 0) std::printf("\n");
  }

  void Abort() {
    // As the window's Abort: stop the engine, close the port.
    dm_.Abort();
    dm_.WaitForWorker();
    EndLine();
  }

  const Options& o_;
  QueueUiThread ui_;
  TComm64 comm_;
  HeadlessHost host_;
  TDataMod dm_;
  std::ofstream log_;
  bool tty_ = false;
  bool updating_ = false;
  ProcessEnd end_ = ProcessEnd::NotStarted;
  int current_ = -1;
  uint32_t lineStart_ = 0;
  int32_t linesAtStart_ = 0;
  std::string lastStage_[kCardCount];
  std::string lastPrinted_;
};

int Main(int argc, char** argv) {
  Options o;
  try {
    o = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "velt-flash: " << e.what << "\n" << kUsageText;
    return kUsage;
  }
  if (o.command == "--help") {
    std::cout << kUsageText;
    return kOk;
  }
  if (o.command == "ports") {
    for (const PortInfo& p : ListSerialPorts())
      std::cout << p.Path << (p.Description.empty() ? "" : "  " + p.Description) << "\n";
    return kOk;
  }

  // The image is loaded first: nothing goes on the bus with a bad one, and a
  // named image is that file or nothing (never the built-in one instead).
  if (o.command == "update") {
    if (!o.image.empty()) {
      const std::string why = WhyNotReadable(o.image);
      if (!why.empty()) {
        std::cerr << "velt-flash: " << o.image << ": " << why << "; nothing was sent\n";
        return kUsage;
      }
    }
    StderrMessages messages(o.image);
    TFirmWare firmware(messages, BuiltInImage());
    try {
      if (!firmware.LoadImage(o.image)) {
        std::cerr << "velt-flash: the image does not load; nothing was sent\n";
        return kUsage;
      }
    } catch (const std::exception& e) {
      std::cerr << "velt-flash: " << e.what() << "; nothing was sent\n";
      return kUsage;
    }
    if (!o.image.empty() && firmware.Header.Source != 0) {
      std::cerr << "velt-flash: " << o.image << ": cannot be read as a file; nothing was sent\n";
      return kUsage;
    }
    if (!o.json)
      std::printf("image: version %s, %zu program lines%s\n", firmware.Header.Version.c_str(), Records.size(),
                  firmware.Header.Source ? " (built in)" : (" (" + firmware.Header.FileName + ")").c_str());
  }

  std::signal(SIGINT, OnSigint);
  Run run(o);
  if (int rc = run.TrialOpen()) return rc;
  if (!o.json) std::printf("searching %s ...\n", o.port.c_str());
  switch (run.Process(kModeSearch)) {
    case ProcessEnd::Completed:
      break;
    case ProcessEnd::NotStarted:
      run.PrintJson("port error");
      return kNoPort;
    case ProcessEnd::Interrupted:
      run.PrintJson("aborted");
      return kInterrupted;
    case ProcessEnd::Declined:
      std::cerr << "velt-flash: search stopped: a card holds stored events and removing them was declined"
                   " (--yes to allow)\n";
      run.PrintJson("stopped");
      return kCardFailed;
    case ProcessEnd::Broken:
      run.PrintJson("failed");
      return kCardFailed;
  }
  run.ResetStatuses();
  if (o.command == "search") {
    run.PrintTable(false);
    run.PrintJson("searched");
    return kOk;
  }

  run.ApplyCardChoice();
  run.PrintTable(false);
  if (run.Selected() == 0) {
    std::cerr << "velt-flash: no card to update\n";
    run.PrintJson("nothing to update");
    return kCardFailed;
  }
  const ProcessEnd end = run.Process(kModeUpdate);
  if (end == ProcessEnd::NotStarted) {
    run.PrintJson("port error");
    return kNoPort;
  }
  if (end == ProcessEnd::Interrupted)
    std::cerr << "velt-flash: aborted; a card in progress may be unusable until it is updated again\n";
  if (end == ProcessEnd::Declined)
    std::cerr << "velt-flash: update stopped: the card's stored events were not to be removed\n";
  run.PrintTable(true);
  if (end == ProcessEnd::Completed && !o.json) std::printf("%s\n", run.Host().EndMessage().c_str());
  const bool failed = run.AnyFailed();
  switch (end) {
    case ProcessEnd::Interrupted:
      run.PrintJson("aborted");
      return kInterrupted;
    case ProcessEnd::Declined:
      run.PrintJson("stopped");
      return kCardFailed;
    case ProcessEnd::Completed:
      run.PrintJson(failed ? "failed" : "updated");
      return failed ? kCardFailed : kOk;
    default:
      run.PrintJson("failed");
      return kCardFailed;
  }
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
