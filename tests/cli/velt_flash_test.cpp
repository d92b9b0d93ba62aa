// velt-flash as an operator runs it: what it refuses (and that a refused run
// sends nothing to any card), how it ends, and what it reports, against the
// simulated bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/card_report.h"
#include "cli/headless_host.h"
#include "engine/engine_fixture.h"
#include "firmware/image_writer.h"
#include "serial/comm64.h"
#include "sim/bus.h"
#include "sim/flash.h"
#include "support/fast_sim_bus.h"
#include "support/holder_process.h"
#include "support/pty.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/spawned_program.h"
#include "support/small_image.h"

using namespace velt;
using velt::testing::ProgramRun;
using velt::testing::RunProgram;

namespace {

ProgramRun Flash(const std::string& args) { return RunProgram("velt-flash", args); }

int CommandsSeen(const sim::BusReport& r) {
  int n = 0;
  for (const auto& c : r.Cards)
    for (const auto& [name, count] : c.Commands) n += count;
  return n;
}

}  // namespace

TEST(VeltFlash, UsageErrors) {
  for (const std::string args : {"", "frobnicate", "search", "update --port /dev/null --cards 16",
                                 "update --port x --yes --no", "search --port x --image y"}) {
    const ProgramRun r = Flash(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << args;
  }
  EXPECT_EQ(Flash("--help").code, 0);
  EXPECT_EQ(Flash("ports").code, 0);
}

TEST(VeltFlash, ABadImageStopsEverythingBeforeTheBus) {
  sim::CardConfig card;
  card.Address = 1;
  sim::BusSimulator bus({true, "", {}}, {card});
  std::string err;
  ASSERT_TRUE(bus.Start(err));
  const std::string bad = "/tmp/velt-flash-bad-" + std::to_string(::getpid()) + ".img";
  std::ofstream(bad) << "this is not an image";
  const ProgramRun r = Flash("update --port " + bus.SlavePath() + " --yes --image " + bad);
  std::remove(bad.c_str());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("Selected file is not valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nothing was sent"), std::string::npos) << r.out;
  EXPECT_EQ(CommandsSeen(bus.Report()), 0);
}

TEST(VeltFlash, APortThatCannotBeOpenedIsNamedWithItsReason) {
  ProgramRun r = Flash("search --port /nonexistent/ttyX");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("/nonexistent/ttyX: no such device"), std::string::npos) << r.out;

  sim::BusSimulator bus({true, "", {}}, {});
  std::string err;
  ASSERT_TRUE(bus.Start(err));
  QueueUiThread ui;
  TComm64 holder(ui);
  holder.DeviceName = bus.SlavePath();
  ASSERT_TRUE(holder.Open());
  r = Flash("update --port " + bus.SlavePath() + " --yes");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("port busy"), std::string::npos) << r.out;
  holder.Close();
  ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000);
}

// ---------------------------------------------------------------------------
// velt-flash against velt-bus-sim, both as their own programs.

namespace {

using SimBus = velt::testing::FastSimBus;

using FlashOutcome = velt::testing::SpawnedRun;
using velt::testing::OutputTest;

// Runs the program of All[0] with the arguments after it (support/
// spawned_program.h): Typed on its terminal, Signal once InterruptWhen holds
// for its standard output or InterruptWhenStderr for its standard error.
FlashOutcome RunCommand(std::vector<std::string> all, const std::string& Typed, const OutputTest& InterruptWhen,
                        int Signal, const OutputTest& InterruptWhenStderr) {
  return velt::testing::Spawn(std::move(all), {Typed, InterruptWhen, Signal, InterruptWhenStderr, {}});
}

// Runs velt-flash with Args, as RunCommand.
FlashOutcome RunFlash(const std::vector<std::string>& Args, const std::string& Typed = "",
                      const OutputTest& InterruptWhen = nullptr, int Signal = SIGINT,
                      const OutputTest& InterruptWhenStderr = nullptr) {
  std::vector<std::string> all = {std::string(VELT_BINARY_DIR) + "/velt-flash"};
  all.insert(all.end(), Args.begin(), Args.end());
  return RunCommand(all, Typed, InterruptWhen, Signal, InterruptWhenStderr);
}

// One card's part of a JSON text: from its "address" to the next card's.
std::string CardPart(const std::string& Json, int Address) {
  const std::string key = "{\"address\": " + std::to_string(Address) + ",";
  const size_t at = Json.find(key);
  if (at == std::string::npos) return "";
  return Json.substr(at, Json.find("{\"address\": ", at + 1) - at);
}

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// How many times the events question was asked in Err.
int Questions(const std::string& Err) {
  int n = 0;
  for (size_t at = Err.find("There are events"); at != std::string::npos; at = Err.find("There are events", at + 1))
    ++n;
  return n;
}

using ImageFile = velt::testing::SmallImageFile;

struct FlashCase {
  const char* name;
  std::vector<std::string> cards;  // the simulator's arguments
  std::vector<std::string> args;   // velt-flash's, after the port
  std::string typed;
  bool interruptWhileWriting;
  int code;
  // Checks velt-flash's outcome and the simulator's report.
  std::function<void(const FlashOutcome&, const std::string& report)> check;
  // The port is named by a link to the bus, which is taken away once the
  // search has opened the port: the next opening finds no such device.
  bool portGoneAfterTheSearchOpensIt = false;
  // The port is named by its stable name: a link standing in for one in
  // /dev/serial/by-id (ByIdLink()).
  bool portByItsStableName = false;
  // Another program (python3) has the port open, without any lock, for the
  // whole run; its process id is then in HeldBy().
  bool heldByAnotherProgram = false;
  // Ctrl-C as soon as standard error holds this text (empty: never).
  std::string interruptWhenStderrHas{};
};

// Standard error without the progress's JSON lines (--json).
std::string WithoutProgress(const std::string& Err) {
  std::istringstream in(Err);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("{\"progress\":", 0) != 0) out += line + "\n";
  return out;
}

// The link that stands in for an adapter's name in /dev/serial/by-id.
std::string ByIdLink() {
  return "/tmp/velt-flash-by-id-" + std::to_string(::getpid()) + "-usb-FTDI_FT232R_USB_UART_A10K5XYZ-if00-port0";
}

// The process that holds the port of the case held by another program.
std::atomic<pid_t>& HeldBy() {
  static std::atomic<pid_t> pid{0};
  return pid;
}

// The link of the case whose port vanishes.
std::string GoneLink() { return "/tmp/velt-flash-gone-" + std::to_string(::getpid()); }

// A link to Device that is removed, as the device of a USB adapter pulled
// out, once Device has been opened Opens times.
class VanishingLink {
 public:
  VanishingLink(const std::string& Device, const std::string& Link, int Opens) : link_(Link) {
    ::unlink(Link.c_str());
    if (::symlink(Device.c_str(), Link.c_str()) != 0) return;
    watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch_ < 0 || ::inotify_add_watch(watch_, Device.c_str(), IN_OPEN) < 0) return;
    thread_ = std::thread([this, Opens] {
      char buf[4096];
      for (int seen = 0; seen < Opens && !stop_;) {
        pollfd p{watch_, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        const ssize_t n = ::read(watch_, buf, sizeof buf);
        for (ssize_t i = 0; i < n;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
          if (ev->mask & IN_OPEN) ++seen;
          i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
        if (seen >= Opens) removed_ = ::unlink(link_.c_str()) == 0;
      }
    });
  }
  ~VanishingLink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (watch_ >= 0) ::close(watch_);
    ::unlink(link_.c_str());
  }
  // True once the link has been removed (after the program has ended).
  bool Removed() const { return removed_; }

 private:
  std::string link_;
  int watch_ = -1;
  std::atomic<bool> stop_{false}, removed_{false};
  std::thread thread_;
};

}  // namespace

// A run that ends before the bus says why on stderr, and with --json also
// as JSON on stdout: a log that cannot be written, a port, an image.
TEST(VeltFlash, ErrorsBeforeTheBusAreJsonWithJson) {
  const std::string bad = "/tmp/velt-flash-bad-json-" + std::to_string(::getpid()) + ".img";
  std::ofstream(bad) << "this is not an image";
  const std::string hex = std::string(VELT_SOURCE_DIR) + "/resources/demo-firmware.hex";
  const std::string pack = "velt-image pack " + hex + " -o IMAGE --version TEXT";
  struct Case {
    std::vector<std::string> args;
    int code;
    nlohmann::json expected;  // null: without --json, nothing on stdout
    std::string err;
  } cases[] = {
      {{"search", "--port", "/nonexistent/ttyX", "--json", "--log", "/nonexistent/velt.log"}, 2,
       {{"command", "search"}, {"port", "/nonexistent/ttyX"}, {"result", "log error"},
        {"error", "/nonexistent/velt.log: cannot be written: No such file or directory"}},
       "velt-flash: /nonexistent/velt.log: cannot be written: No such file or directory"},
      {{"search", "--port", "/nonexistent/ttyX", "--log", "/tmp"}, 2, nullptr,
       "velt-flash: /tmp: cannot be written: Is a directory"},
      {{"search", "--port", "/nonexistent/ttyX", "--json"}, 3,
       {{"command", "search"}, {"port", "/nonexistent/ttyX"}, {"result", "port error"},
        {"error", "/nonexistent/ttyX: no such device"}},
       "velt-flash: /nonexistent/ttyX: no such device"},
      {{"update", "--port", "/nonexistent/ttyX", "--json", "--image", bad}, 2,
       {{"command", "update"}, {"port", "/nonexistent/ttyX"}, {"result", "image error"},
        {"error", "the image does not load: file too short for an image header"}},
       "Selected file is not valid"},
      // Firmware as Intel HEX, given where an image is expected: the command that packs it.
      {{"update", "--port", "/nonexistent/ttyX", "--json", "--image", hex}, 2,
       {{"command", "update"}, {"port", "/nonexistent/ttyX"}, {"result", "image error"},
        {"error", "the image does not load: " + hex + " is Intel HEX, not an image: pack it first: " + pack}},
       "pack it first: " + pack + "; nothing was sent\n"},
      {{"update", "--port", "/nonexistent/ttyX", "--json", "--image", bad + ".none"}, 2,
       {{"command", "update"}, {"port", "/nonexistent/ttyX"}, {"result", "image error"},
        {"error", bad + ".none: No such file or directory"}},
       "nothing was sent"},
  };
  for (const Case& c : cases) {
    const FlashOutcome r = RunFlash(c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (c.expected.is_null()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false), c.expected) << r.out;
    }
    EXPECT_TRUE(Has(r.err, c.err)) << r.err;
  }
  std::remove(bad.c_str());
}

// Each case is a search (about a minute of the engine's own waits) and maybe
// an update, so the cases run side by side, each on a bus of its own.
TEST(VeltFlash, AgainstTheSimulatedBus) {
  const ImageFile image;
  const std::string& ranges = image.ranges;
  const std::string log = "/tmp/velt-flash-log-" + std::to_string(::getpid()) + ".txt";
  const std::vector<std::string> update = {"update", "--image", image.path};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = update;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::vector<FlashCase> cases = {
      {"search", {"--card", "1:version=101", "--card", "4:type=v,version=210,events=e"},
       {"search", "--json", "--log", log},
       "", false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         // Every line of the log file behind its time stamp.
         std::ifstream in(log);
         int lines = 0;
         for (std::string line; std::getline(in, line); ++lines)
           EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \S)")))
               << line;
         EXPECT_GT(lines, 30);
         EXPECT_TRUE(Has(r.out, "\"result\": \"searched\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"type\": \"VELT-1\", \"version\": \"v 1.01\", \"date\": \"12-05-2009\", "
                                             "\"selected\": true")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 4), "\"type\": \"other\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 4), "\"selected\": false")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 4), "\"events\": true")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"events\": false")) << r.out;
         EXPECT_EQ(CardPart(r.out, 0), "") << r.out;
         EXPECT_FALSE(Has(report, "\"01\"")) << report;  // a search clears no memory
       }},
      {"update", {"--card", "1:version=101"}, with({"--yes", "--json"}), "", false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.out, "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"lines_done\": 40, \"lines_total\": 40")) << r.out;
         EXPECT_TRUE(Has(r.out, "\"image\": {\"version\": \"3.05\", \"build_time\": \"1798070400\", "
                                "\"date\": \"2026-12-24T00:00:00Z\", \"built_in\": false, \"file\": \"" +
                                    image.path + "\", \"lines\": 40, \"card_version\": \"3.05\"}"))
             << r.out;
         // Asked for its version after the update, the card reports the image's.
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"version_after\": \"3.05\", \"date_after\": \"2026-12-24\", "
                                             "\"version_differs\": false")) << r.out;
         EXPECT_FALSE(Has(r.err, "warning")) << r.err;
         EXPECT_FALSE(Has(r.err, "note: The adapter hands back")) << r.err;  // an adapter that does not echo
         EXPECT_TRUE(Has(CardPart(report, 1), ranges)) << report;
         EXPECT_TRUE(Has(CardPart(report, 1), "\"version\": \"305\"")) << report;
         // The progress, for scripts: JSON lines on stderr, the search's
         // passes and each stage of the card, its lines at most once a second.
         std::vector<nlohmann::json> progress;
         std::istringstream err(r.err);
         for (std::string line; std::getline(err, line);)
           if (!line.empty() && line[0] == '{') progress.push_back(nlohmann::json::parse(line, nullptr, false));
         auto has = [&](const nlohmann::json& want) {
           return std::any_of(progress.begin(), progress.end(), [&](const nlohmann::json& p) {
             return std::all_of(want.items().begin(), want.items().end(),
                                [&](const auto& kv) { return p.value(kv.key(), nlohmann::json()) == kv.value(); });
           });
         };
         EXPECT_TRUE(has({{"progress", "search"}, {"pass", 1}, {"of", 3}, {"address", 0}})) << r.err;
         EXPECT_TRUE(has({{"progress", "search"}, {"pass", 3}})) << r.err;
         EXPECT_TRUE(has({{"progress", "card"}, {"address", 1}, {"stage", "Memory clearing"}})) << r.err;
         EXPECT_TRUE(has({{"progress", "card"}, {"address", 1}, {"stage", "Updating completed"}, {"lines_done", 40},
                          {"lines_total", 40}})) << r.err;
         for (const auto& p : progress) EXPECT_FALSE(p.is_discarded()) << r.err;
         EXPECT_LT(progress.size(), 80u) << r.err;
       }},
      // The card already running the image's firmware (3.05) is left out and
      // said to be; the older one is written.
      {"--skip-current", {"--card", "1:version=305", "--card", "2:version=101"},
       with({"--yes", "--json", "--skip-current"}), "", false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.out, "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"result\": \"already current\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"current\": true")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 2), "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 2), "\"current\": false")) << r.out;
         EXPECT_TRUE(Has(r.err, "velt-flash: card 1 already runs the image's firmware 3.05: left out")) << r.err;
         EXPECT_FALSE(Has(CardPart(report, 1), "\"01\"")) << "card 1's memory was cleared: " << report;
         EXPECT_TRUE(Has(CardPart(report, 2), ranges)) << report;
       }},
      {"an adapter that echoes", {"--echo", "--card", "1:version=101"}, with({"--yes", "--json"}), "", false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"lines_done\": 40, \"lines_total\": 40")) << r.out;
         EXPECT_TRUE(Has(r.err, "velt-flash: note: The adapter hands back every byte sent")) << r.err;
         EXPECT_TRUE(Has(CardPart(report, 1), ranges)) << report;
         EXPECT_TRUE(Has(CardPart(report, 1), "\"faults\": []")) << report;
         // That the echo never costs a line's resend is checked in virtual
         // time (EchoFilter.SearchAndUpdateThroughAnEchoingAdapter...): here,
         // on a loaded machine, an acknowledgement read more than a second
         // late rightly draws one.
       }},
      {"a failing card", {"--card", "2:no-answer=00", "--card", "3"}, with({"--yes", "--json"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.out, "\"result\": \"failed\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 2), "\"result\": \"failed\"")) << r.out;
         EXPECT_TRUE(Has(r.err, "card 2: Error! ")) << r.err;  // beside the JSON, not inside it
         EXPECT_TRUE(Has(CardPart(r.out, 3), "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(report, 3), ranges)) << report;
       }},
      // Each failure line ends with the next step for the step the card failed in.
      {"failing cards, each with its next step",
       {"--card", "2:boot-version=8", "--card", "3:no-answer=12", "--card", "4:drop-ack-always=3", "--card",
        "6:silent"},
       with({"--cards", "2,3,4,6", "--yes", "--json"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string&) {
         const std::string port = nlohmann::json::parse(r.out, nullptr, false).value("port", "");
         // Each command repeats the run's image and answer.
         auto again = [&](int a) {
           return "velt-flash update --port " + port + " --image " + image.path + " --yes --cards " + std::to_string(a);
         };
         const std::string identification =
             "Device identification - next: check the port, the wiring (A and B, the ground, the power) and that "
             "the adapter does 57600 baud with two stop bits, then search again; a card it then shows with no "
             "firmware is written with: ";
         const std::pair<int, std::string> lines[] = {
             {2, identification + again(2) + "\n"},  // its boot loader's version is not ours
             {3, "Firmware updating - next: the card waits in its boot loader without firmware: check the line, "
                 "then update it again: " + again(3) + "\n"},
             {4, "Firmware updating 5% - next: the card waits in its boot loader, half written: fix the line"},
             // A card whose clearing is never confirmed fails after 120 s: its line is
             // checked in the reports' test (FailureNextStep), not in real time here.
             {6, identification + again(6) + "\n"},  // silent
         };
         for (const auto& [a, line] : lines)
           EXPECT_TRUE(Has(r.err, "card " + std::to_string(a) + ": Error! " + line)) << a << "\n" << r.err;
         EXPECT_TRUE(Has(r.err, " then update it again: " + again(4) + "\n")) << r.err;
       }},
      // A card found only in its boot loader is not updated by itself, and is named with the command that is.
      {"a card without firmware beside a good one", {"--card", "1:version=101", "--card", "7:boot"},
       with({"--yes", "--json"}), "", false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         const std::string warning =
             "card 7 holds no firmware (found in its boot loader) and was not updated: its type cannot be "
             "checked until it holds firmware, so it is never ticked by itself. Write it with: velt-flash "
             "update --port " + json.value("port", "") + " --image " + image.path + " --yes --cards 7";
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"result\": \"updated\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 7), "\"type\": \"no firmware\"")) << r.out;
         EXPECT_EQ(json.value("warnings", nlohmann::json()), nlohmann::json::array({warning})) << r.out;
         EXPECT_TRUE(Has(r.err, "velt-flash: warning: " + warning + "\n")) << r.err;
         EXPECT_TRUE(Has(CardPart(report, 1), ranges)) << report;
         EXPECT_FALSE(Has(CardPart(report, 7), "\"01\"")) << report;  // never cleared
       }},
      // Beside a card the update left failed, one command writes the card
      // without firmware and finishes the failed one; the completed update
      // ends with the command for the failed one.
      {"a card without firmware beside a failed one", {"--card", "2:no-answer=00", "--card", "7:boot"},
       with({"--yes", "--json"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string&) {
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         const std::string command = "velt-flash update --port " + json.value("port", "") + " --image " + image.path;
         EXPECT_TRUE(Has(CardPart(r.out, 2), "\"result\": \"failed\"")) << r.out;
         const auto warnings = json.value("warnings", nlohmann::json::array());
         ASSERT_EQ(warnings.size(), 1u) << r.out;
         EXPECT_TRUE(Has(warnings[0].get<std::string>(), "Write it with: " + command + " --yes --cards 2,7"))
             << r.out;
         EXPECT_TRUE(Has(r.err, "velt-flash: once the causes are dealt with, finish the update with:\n  " + command +
                                    " --yes --cards 2\n"))
             << r.err;
       }},
      {"only a card without firmware", {"--card", "7:boot"}, with({"--yes", "--json"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string& report) {
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         EXPECT_EQ(json.value("result", ""), "nothing to update") << r.out;
         const auto warnings = json.value("warnings", nlohmann::json::array());
         ASSERT_EQ(warnings.size(), 1u) << r.out;
         EXPECT_TRUE(Has(warnings[0].get<std::string>(), "Write it with: velt-flash update --port " +
                                                             json.value("port", "") + " --image " + image.path +
                                                             " --yes --cards 7")) << r.out;
         EXPECT_TRUE(Has(r.err, "velt-flash: warning: card 7 holds no firmware")) << r.err;
         EXPECT_FALSE(Has(CardPart(report, 7), "\"01\"")) << report;
       }},
      // A bus where nothing answers: said with a checklist, and an update stops before any card.
      {"no card answered the search", {}, {"search", "--json"}, "", false, 1,
       [&](const FlashOutcome& r, const std::string&) {
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         EXPECT_EQ(json.value("result", ""), "no card answered") << r.out;
         EXPECT_EQ(json.value("error", ""), "no card answered on " + json.value("port", "?")) << r.out;
         EXPECT_EQ(json.value("cards", nlohmann::json()), nlohmann::json::array()) << r.out;
         EXPECT_TRUE(Has(r.err, "velt-flash: no card answered on " + json.value("port", "?") + ". Check:\n"))
             << r.err;
       }},
      {"no card answered an update's search", {}, with({"--cards", "3", "--yes"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string&) {
         EXPECT_TRUE(std::regex_search(r.err, std::regex("^velt-flash: no card answered on \\S+\\. Check:\n")))
             << r.err;
         for (const char* item : {"`velt-flash ports`", "A and B wires", "termination", "powered", "ground"})
           EXPECT_TRUE(Has(r.err, item)) << item << "\n" << r.err;
         EXPECT_FALSE(Has(r.out, "card 3")) << r.out;  // no update began
         EXPECT_FALSE(Has(r.out, "Addr")) << r.out;
       }},
      {"a card whose firmware did not take", {"--card", "1:version=101,stale-version", "--card", "2"},
       with({"--yes"}), "", false, 0,
       [&](const FlashOutcome& r, const std::string&) {
         EXPECT_TRUE(Has(r.err, "velt-flash: warning: card 1 reports version 1.01 after the update, but the "
                                "image's firmware is 3.05\n")) << r.err;
         EXPECT_FALSE(Has(r.err, "card 2")) << r.err;
         const size_t row = r.out.rfind("\n1     VELT-1");
         ASSERT_NE(row, std::string::npos) << r.out;
         EXPECT_TRUE(Has(r.out.substr(row), "Updating completed, now v 1.01, not the image's 3.05\n")) << r.out;
         EXPECT_TRUE(Has(r.out.substr(row), "Updating completed, now v 3.05\n")) << r.out;
         // Each card's last progress line comes once.
         for (const char* done : {"\ncard 1: Updating completed\n", "\ncard 2: Updating completed\n"}) {
           size_t seen = 0;
           for (size_t at = r.out.find(done); at != std::string::npos; at = r.out.find(done, at + 1)) ++seen;
           EXPECT_EQ(seen, 1u) << done << r.out;
         }
       }},
      {"Ctrl-C while a card is written",
       {"--card", "1:version=101", "--write-ms", "100"}, with({"--yes"}), "", true, 130,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.err, "aborted while card 1 was being updated")) << r.err;
         EXPECT_TRUE(Has(r.err, " --cards 1\n")) << r.err;
         // The search's progress came before: a few plain lines, its passes and addresses.
         EXPECT_TRUE(Has(r.out, "\nsearch: pass 1 of 3 (by type), address 0\n")) << r.out;
         EXPECT_TRUE(Has(r.out, "\nsearch: pass 2 of 3 (by application), address 12\n")) << r.out;
         EXPECT_TRUE(Has(r.out, "\nsearch: pass 3 of 3 (cards in their boot loader)\n")) << r.out;
         size_t searchLines = 0;
         for (size_t at = r.out.find("search: "); at != std::string::npos; at = r.out.find("search: ", at + 1))
           ++searchLines;
         EXPECT_LE(searchLines, 12u) << r.out;
         // The table after the abort: card 1 holds no firmware, and says how far its writing got.
         const size_t row = r.out.rfind("\n1     VELT-1");
         ASSERT_NE(row, std::string::npos) << r.out;
         EXPECT_TRUE(std::regex_search(r.out.substr(row),
                                       std::regex(" no firmware: \\d+ of 40 lines written; update it again\n")))
             << r.out;
         EXPECT_FALSE(Has(CardPart(report, 1), ranges)) << report;
       }},
      {"--no with a card holding events", {"--card", "1:version=101,events=e"}, with({"--no", "--json"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.out, "\"result\": \"stopped\"")) << r.out;
         EXPECT_TRUE(Has(r.err, "declined")) << r.err;
         const std::string card = CardPart(report, 1);
         EXPECT_TRUE(Has(card, "\"events\": \"e\"")) << report;
         EXPECT_FALSE(Has(card, "\"CLS\"")) << report;
         EXPECT_FALSE(Has(card, "\"01\"")) << report;
       }},
      // With no terminal to ask (standard input /dev/null) and neither --yes
      // nor --no, the stop says which option answers the question.
      {"no terminal with a card holding events", {"--card", "1:version=101,events=e"}, with({"--json"}), "", false,
       1,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.out, "\"result\": \"stopped\"")) << r.out;
         EXPECT_TRUE(std::regex_search(WithoutProgress(r.err),
                                       std::regex("velt-flash: (search|update) stopped: a card holds stored events, "
                                                  "and with no terminal to ask .*--yes.*--no")))
             << r.err;
         EXPECT_FALSE(Has(CardPart(report, 1), "\"CLS\"")) << report;
       }},
      // The card being written holds no firmware, the card written before it
      // reports the image's version, the card after it was never begun.
      {"Ctrl-C while the second of three cards is written",
       {"--card", "1:version=101", "--card", "2:version=101", "--card", "3:version=101", "--write-ms", "100"},
       with({"--yes", "--json"}), "", false, 130,
       [&](const FlashOutcome& r, const std::string& report) {
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         ASSERT_EQ(json["cards"].size(), 3u) << r.out;
         EXPECT_EQ(json.value("result", ""), "aborted") << r.out;
         const auto& written = json["cards"][0];
         EXPECT_EQ(written.value("result", ""), "updated") << r.out;
         EXPECT_EQ(written.value("version_after", ""), "3.05") << r.out;
         const auto& cleared = json["cards"][1];
         EXPECT_EQ(cleared.value("result", ""), "no firmware") << r.out;
         EXPECT_EQ(cleared.value("lines_total", 0), 40) << r.out;
         EXPECT_GT(cleared.value("lines_done", 0), 0) << r.out;
         EXPECT_LT(cleared.value("lines_done", 40), 40) << r.out;
         EXPECT_FALSE(cleared.contains("version_after")) << r.out;
         EXPECT_EQ(json["cards"][2].value("result", ""), "not started") << r.out;
         EXPECT_TRUE(Has(CardPart(report, 1), ranges)) << report;
         EXPECT_FALSE(Has(CardPart(report, 2), ranges)) << report;
         EXPECT_FALSE(Has(CardPart(report, 3), "\"01\"")) << report;  // card 3 never cleared
       },
       false, false, false, "{\"progress\":\"card\",\"address\":2,\"stage\":\"Firmware updating "},
      // In its boot loader the card tells of its events only once written.
      // It tells of them a second after its restart, well inside the 5 s
      // the engine waits for a quiet bus then, also when the loaded machine
      // holds the simulator back for seconds (seen: 6 s; its report counts
      // such stalls): a card that tells later than the wait is not asked
      // about, as on a real bus.
      {"a No in the update keeps the events of a written card",
       {"--card", "1:boot,events=e", "--card", "2:version=101", "--message-period", "1000"}, with({"--cards", "1,2", "--json"}), "n\n", false, 1,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.out, "\"result\": \"stopped\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"result\": \"updated, events kept\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"version_after\": \"3.05\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 2), "\"selected\": true, \"result\": \"not started\"")) << r.out;
         EXPECT_FALSE(Has(CardPart(report, 2), "\"01\"")) << report;
         const std::string card = CardPart(report, 1);
         EXPECT_TRUE(Has(card, ranges)) << report;
         EXPECT_TRUE(Has(card, "\"events\": \"e\"")) << report;
         EXPECT_FALSE(Has(card, "\"CLS\"")) << report;
       }},
      {"a search asks nothing and removes no events", {"--card", "1:version=101,events=e"}, {"search"}, "n\n",
       false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_FALSE(Has(r.err, "There are events")) << r.err;
         EXPECT_TRUE(Has(r.out, "\ncard 1 holds stored events")) << r.out;
         const std::string card = CardPart(report, 1);
         EXPECT_TRUE(Has(card, "\"events\": \"e\"")) << report;
         EXPECT_FALSE(Has(card, "\"CLS\"")) << report;
       }},
      {"one answer on the terminal for the search and every card",
       {"--card", "1:version=101,events=e", "--card", "2:version=101,events=e"}, with({}), "y\n", false, 0,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_EQ(Questions(r.err), 1) << r.err;
         for (int a : {1, 2}) {
           const std::string card = CardPart(report, a);
           EXPECT_TRUE(Has(card, ranges)) << report;
           EXPECT_TRUE(Has(card, "\"CLS\"")) << report;
         }
       }},
      {"--cards adds an address the search did not find",
       {"--card", "1:version=101"}, with({"--cards", "6", "--yes", "--json"}), "", false, 1,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"selected\": false, \"result\": \"skipped\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 6), "\"version\": \"Manual\"")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 6), "\"selected\": true, \"result\": \"failed\"")) << r.out;
         EXPECT_FALSE(Has(CardPart(report, 1), "\"01\"")) << report;
       }},
      {"the adapter pulled out while a card is written",
       {"--card", "1:version=101,pull-cable-after=5", "--card", "2:version=101"}, with({"--yes", "--json"}), "",
       false, 3,
       [&](const FlashOutcome& r, const std::string& report) {
         EXPECT_TRUE(Has(r.err, "velt-flash: the adapter was disconnected while card 1 was being updated; card 1 "
                                "may hold no firmware now"))
             << r.err;
         EXPECT_TRUE(Has(r.err, "\n  velt-flash update --port ")) << r.err;
         EXPECT_TRUE(Has(r.err, " --cards 1,2\n")) << r.err;
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         EXPECT_EQ(json.value("result", ""), "port lost") << r.out;
         EXPECT_EQ(json.value("error", ""), "the adapter was disconnected") << r.out;
         // Its memory cleared when the adapter went: no firmware, the engine
         // having marked its step failed.
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"result\": \"no firmware\", \"failed\": true")) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 2), "\"result\": \"not started\"")) << r.out;
         EXPECT_FALSE(Has(CardPart(report, 2), "\"01\"")) << report;  // card 2 never cleared
       }},
      {"the port gone between the search and the update", {"--card", "1:version=101"}, with({"--yes", "--json"}),
       "", false, 3,
       [&](const FlashOutcome& r, const std::string& report) {
         const std::string why = GoneLink() + ": no such device";
         EXPECT_EQ(WithoutProgress(r.err), "velt-flash: " + why + "\n");
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         EXPECT_EQ(json.value("result", ""), "port error") << r.out;
         EXPECT_EQ(json.value("error", ""), why) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"selected\": true")) << r.out;  // found by the search
         EXPECT_FALSE(Has(CardPart(report, 1), "\"01\"")) << report;
       },
       true},
      {"the port named by its stable name", {"--card", "1:version=101"}, {"search", "--json"}, "", false, 0,
       [&](const FlashOutcome& r, const std::string&) {
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         EXPECT_EQ(json.value("port", ""), ByIdLink()) << r.out;
         EXPECT_TRUE(Has(CardPart(r.out, 1), "\"version\": \"v 1.01\"")) << r.out;
       },
       false, true},
      {"a port another program has open", {"--card", "1:version=101"}, {"search", "--json"}, "", false, 3,
       [&](const FlashOutcome& r, const std::string& report) {
         const std::string why = "port busy: held by " + std::to_string(HeldBy().load()) + " (python3)";
         EXPECT_TRUE(Has(r.err, why + "\n")) << r.err;
         const auto json = nlohmann::json::parse(r.out, nullptr, false);
         EXPECT_EQ(json.value("result", ""), "port error") << r.out;
         EXPECT_TRUE(Has(json.value("error", ""), why)) << r.out;
         // Nothing went to the bus.
         const auto bus = nlohmann::json::parse(report, nullptr, false);
         ASSERT_EQ(bus["cards"].size(), 1u) << report;
         EXPECT_TRUE(bus["cards"][0]["commands"].empty()) << report;
       },
       false, false, true},
  };
  std::vector<FlashOutcome> outcomes(cases.size());
  std::vector<std::string> reports(cases.size());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    runs.emplace_back([&, i] {
      const FlashCase& c = cases[i];
      SimBus bus(c.cards);
      std::optional<VanishingLink> gone;
      // Opened for the trial, then by the search.
      if (c.portGoneAfterTheSearchOpensIt) gone.emplace(bus.Slave(), GoneLink(), 2);
      if (c.portByItsStableName) {
        ::unlink(ByIdLink().c_str());
        EXPECT_EQ(::symlink(bus.Slave().c_str(), ByIdLink().c_str()), 0);
      }
      std::optional<velt::testing::HolderProcess> holder;
      if (c.heldByAnotherProgram) {
        holder.emplace(bus.Slave());
        EXPECT_EQ(holder->Device(), bus.Slave()) << "python3 could not open the port";
        HeldBy() = holder->Pid();
      }
      const std::string port = gone ? GoneLink() : c.portByItsStableName ? ByIdLink() : bus.Slave();
      std::vector<std::string> args = {c.args[0], "--port", port};
      args.insert(args.end(), c.args.begin() + 1, c.args.end());
      std::function<bool(const std::string&)> when;
      if (c.interruptWhileWriting) when = [](const std::string& out) { return Has(out, "Firmware updating"); };
      // A second question would wait for an answer nobody types: the run is
      // stopped then (and fails its case).
      outcomes[i] = RunFlash(args, c.typed, when, SIGINT, [&c](const std::string& err) {
        return Questions(err) > 1 || (!c.interruptWhenStderrHas.empty() && Has(err, c.interruptWhenStderrHas));
      });
      if (gone) {
        EXPECT_TRUE(gone->Removed()) << "the search never opened the port";
      }
      if (holder) holder->Exit();
      if (c.portByItsStableName) ::unlink(ByIdLink().c_str());
      reports[i] = bus.Stop();
    });
  }
  for (auto& t : runs) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(outcomes[i].code, cases[i].code) << outcomes[i].out << outcomes[i].err;
    cases[i].check(outcomes[i], reports[i]);
    // With --json, standard output holds one JSON document and nothing else.
    const auto& args = cases[i].args;
    if (std::find(args.begin(), args.end(), "--json") != args.end()) {
      EXPECT_TRUE(nlohmann::json::accept(outcomes[i].out)) << outcomes[i].out;
    }
  }
  std::remove(log.c_str());
}

// SIGINT, SIGTERM and SIGHUP stop velt-flash alike, with 128 + the signal's
// number. Stopped while a card is written, it names the card and the command
// that finishes the update: that card and the one the update never reached;
// that command, run as printed by a shell against the same bus, writes the
// same image (named here by a relative path with a space and a quote) into
// both. Stopped in the search, it says that no card was changed.
TEST(VeltFlash, StopSignals) {
  const ImageFile image;
  // In the current folder, named relatively.
  const std::string odd = "velt flash's image " + std::to_string(::getpid()) + ".img";
  std::filesystem::copy_file(image.path, odd, std::filesystem::copy_options::overwrite_existing);
  const std::string folder = std::filesystem::current_path().string();
  // The printed command names velt-flash as an operator's shell finds it.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (std::string(VELT_BINARY_DIR) + ":" + path).c_str(), 1);
  struct Case {
    int signal;
    bool inSearch;  // else while card 1 is written
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
  struct Outcome {
    FlashOutcome stopped, finished;
    std::string finish, report;
  };
  std::vector<Outcome> outcomes(std::size(cases));
  std::vector<std::thread> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    runs.emplace_back([&, i] {
      const Case& c = cases[i];
      SimBus bus({"--card", "1:version=101", "--card", "2:version=101", "--write-ms", "100"});
      Outcome& o = outcomes[i];
      const std::string when = c.inSearch ? "search: pass 1 of 3" : "Firmware updating";
      o.stopped = RunFlash({"update", "--port", bus.Slave(), "--image", odd, "--yes"}, "",
                           [&](const std::string& out) { return Has(out, when); }, c.signal);
      const size_t at = o.stopped.err.find("\n  velt-flash update ");
      if (at != std::string::npos) {
        o.finish = o.stopped.err.substr(at + 3, o.stopped.err.find('\n', at + 1) - at - 3);
        o.finished = RunCommand({"/bin/sh", "-c", o.finish}, "", nullptr, SIGINT, nullptr);
      }
      o.report = bus.Stop();
    });
  }
  for (auto& t : runs) t.join();
  ::setenv("PATH", path.c_str(), 1);
  std::remove(odd.c_str());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(std::string(sigabbrev_np(c.signal)) + (c.inSearch ? " in the search" : " while a card is written"));
    EXPECT_EQ(o.stopped.code, 128 + c.signal) << o.stopped.out << o.stopped.err;
    const std::string card = CardPart(o.report, 1), next = CardPart(o.report, 2);
    if (c.inSearch) {
      EXPECT_TRUE(Has(o.stopped.err, "velt-flash: search stopped (SIG" + std::string(sigabbrev_np(c.signal)) +
                                         "); no card was changed\n"))
          << o.stopped.err;
      EXPECT_EQ(o.finish, "") << o.stopped.err;
      EXPECT_FALSE(Has(card, "\"01\"")) << o.report;
      EXPECT_FALSE(Has(card, "\"ISE\"")) << o.report;
      EXPECT_FALSE(Has(next, "\"01\"")) << o.report;
      continue;
    }
    EXPECT_TRUE(Has(o.stopped.err, "velt-flash: update stopped (SIG" + std::string(sigabbrev_np(c.signal)) +
                                       "): aborted while card 1 was being updated"))
        << o.stopped.err;
    EXPECT_TRUE(Has(o.finish, "--image '" + folder + "/velt flash'\\''s image ")) << o.finish;
    EXPECT_TRUE(Has(o.finish, " --yes --cards 1,2")) << o.finish;
    EXPECT_EQ(o.finished.code, 0) << o.finish << "\n" << o.finished.out << o.finished.err;
    EXPECT_TRUE(Has(o.finished.out, "(" + folder + "/velt flash's image ")) << o.finished.out;
    EXPECT_TRUE(Has(card, image.ranges)) << o.report;
    EXPECT_TRUE(Has(next, image.ranges)) << o.report;
  }
}

// The named image or nothing: a file that is not there or cannot be read
// stops everything before the bus, never the built-in image instead.
TEST(VeltFlash, AnImageFileThatCannotBeReadIsNamedAndNothingIsSent) {
  sim::CardConfig card;
  card.Address = 1;
  sim::BusSimulator bus({true, "", {}}, {card});
  std::string err;
  ASSERT_TRUE(bus.Start(err));
  char dir[] = "/tmp/velt-flash-dir-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string missing = std::string(dir) + "/no-such.img";
  const std::string unreadable = std::string(dir) + "/locked.img";
  std::ofstream(unreadable) << "x";
  ::chmod(unreadable.c_str(), 0);
  std::vector<std::pair<std::string, std::string>> files = {{missing, "No such file or directory"},
                                                            {dir, "Is a directory"}};
  if (::geteuid() != 0) files.push_back({unreadable, "Permission denied"});  // root reads it all the same
  for (const auto& [file, why] : files) {
    const ProgramRun r = Flash("update --port " + bus.SlavePath() + " --yes --image " + file);
    EXPECT_EQ(r.code, 2) << file << "\n" << r.out;
    EXPECT_NE(r.out.find(file + ": " + why), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing was sent"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("built in"), std::string::npos) << r.out;
  }
  EXPECT_EQ(CommandsSeen(bus.Report()), 0);
  std::remove(unreadable.c_str());
  ::rmdir(dir);
}

// The port opens for the trial and is taken by another program before the
// search starts: the process never starts, and that is a port error.
// Waits (up to 30 s) for the first close of the watched device; false if
// none came. OpenedAfter (optional) tells whether an opening followed it
// in the events read with it.
bool WaitForClose(int Watch, bool* OpenedAfter = nullptr) {
  char buf[4096];
  bool closed = false, opened = false;
  while (!closed) {
    pollfd p{Watch, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1) return false;
    const ssize_t n = ::read(Watch, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
      if (closed && (ev->mask & IN_OPEN)) opened = true;
      if (ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) closed = true;
      i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  if (OpenedAfter) *OpenedAfter = opened;
  return true;
}

// True when the watched device has been opened since the events were last
// read.
bool OpenedSince(int Watch) {
  char buf[4096];
  bool opened = false;
  for (;;) {
    pollfd p{Watch, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return opened;
    const ssize_t n = ::read(Watch, buf, sizeof buf);
    if (n <= 0) return opened;
    for (ssize_t i = 0; i < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
      if (ev->mask & IN_OPEN) opened = true;
      i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
}

// velt-flash closes the port after its trial and waits half a second
// before the process opens it again. The two tests below act in that gap;
// an attempt in which a stalled machine missed it is not judged but tried
// again (velt-flash is then interrupted).
constexpr int kGapAttempts = 5;

TEST(VeltFlash, APortTakenBeforeTheProcessStartsExitsWithItsReason) {
  SimBus bus({"--card", "1"});
  ASSERT_FALSE(bus.Slave().empty());
  bool judged = false;
  for (int attempt = 0; attempt < kGapAttempts && !judged; ++attempt) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, bus.Slave().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    std::atomic<bool> missed{false};
    FlashOutcome r;
    std::thread flash([&] {
      r = RunFlash({"search", "--port", bus.Slave(), "--json"}, "",
                   [&](const std::string&) { return missed.load(); });
    });
    const bool closed = WaitForClose(watch);
    QueueUiThread ui;
    TComm64 holder(ui);
    holder.DeviceName = bus.Slave();
    // The port is locked while velt-flash has it: holding it means the
    // process had not opened it yet.
    const bool held = closed && holder.Open();
    if (!held) missed = true;
    flash.join();
    ::close(watch);
    if (held) {
      judged = true;
      EXPECT_EQ(r.code, 3) << r.out << r.err;
      EXPECT_NE(r.err.find("port busy"), std::string::npos) << r.err;
      EXPECT_NE(r.out.find("\"result\": \"port error\""), std::string::npos) << r.out;
      holder.Close();
    }
    ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000);
  }
  EXPECT_TRUE(judged) << "the gap between the trial and the process was missed " << kGapAttempts << " times";
}

// How an update ended, as the engine records it, and what that makes of the
// card in progress in velt-flash's words. A failure escaping a step ends the
// worker without a word: here the front end's report of a state throws; the
// card is then what its steps left it (without firmware while its memory
// was being cleared, updated once its steps were done).
TEST(HeadlessHost, TheEngineRecordsHowAnUpdateEndedAndWhatBecameOfTheCardInProgress) {
  using velt::testing::CardAt;
  using velt::testing::VirtualEngine;
  struct Row {
    const char* name;
    const char* card;
    HeadlessHost::Answer answer;
    uint8_t failAt;  // the state whose report throws; 0: none
    ProcessEnd end;
    const char* result;
  } rows[] = {
      {"completed", "", HeadlessHost::Answer::Yes, 0, ProcessEnd::Completed, "updated"},
      {"failure while clearing", "", HeadlessHost::Answer::Yes, 22, ProcessEnd::Broken, "no firmware"},
      {"failure after the card was written", "", HeadlessHost::Answer::Yes, 36, ProcessEnd::Broken, "updated"},
      {"No to removing its events", "events", HeadlessHost::Answer::No, 0, ProcessEnd::Declined,
       "updated, events kept"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualEngine e({CardAt(1, row.card)});
    e.host.EventsAnswer = row.answer;
    if (row.failAt)
      e.host.OnState = [&row](uint8_t n) {
        if (n == row.failAt) throw std::runtime_error("a step failed");
      };
    e.Select(1);
    e.host.BeginProcess();
    ASSERT_TRUE(e.Update());
    EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Ending), static_cast<int>(row.end));
    EXPECT_STREQ(flash::ResultWord(e.dm.LastProcess().Outcomes[1].Result), row.result);
  }
}

// The trial opening uses the settings the program's port keeps (57600 baud,
// 8 data bits, no parity, 1 stop bit), as the window's data module has them;
// a pseudo-terminal keeps them after the close, for the test to read.
TEST(VeltFlash, TheTrialOpeningUsesThePortsStoredSettings) {
  bool judged = false;
  for (int attempt = 0; attempt < kGapAttempts && !judged; ++attempt) {
    velt::testing::Pty line;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, line.SlavePath().c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    std::atomic<bool> read{false};
    FlashOutcome r;
    std::thread flash([&] {
      r = RunFlash({"search", "--port", line.SlavePath()}, "", [&](const std::string&) { return read.load(); });
    });
    // Read them between the trial's close and the search's opening (the
    // search sets the cards' settings); valid only if nobody opened the
    // line again before the reading was done.
    bool reopened = false;
    const bool closed = WaitForClose(watch, &reopened);
    const termios t = line.Settings();
    const bool inGap = closed && !reopened && !OpenedSince(watch);
    read = true;
    flash.join();
    ::close(watch);
    ASSERT_TRUE(closed);
    if (!inGap) continue;
    judged = true;
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(r.code, 130) << r.out << r.err;
  }
  EXPECT_TRUE(judged) << "the gap between the trial and the search was missed " << kGapAttempts << " times";
}
