// velt-flash on several buses at once, as a service bench runs it: three
// velt-bus-sim buses, each its own program, and velt-flash given the three
// ports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "history/history_file.h"
#include "support/fast_sim_bus.h"
#include "support/spawned_program.h"
#include "support/temp_dir.h"

namespace {

using velt::testing::FastSimBus;
using velt::testing::SpawnedRun;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

int Count(const std::string& Text, const std::string& Part) {
  int n = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// The card at Address in a simulator's report.
nlohmann::json ReportedCard(const std::string& Report, int Address) {
  const auto report = nlohmann::json::parse(Report, nullptr, false);
  if (report.is_discarded()) return nullptr;
  for (const auto& c : report["cards"])
    if (c.value("address", -1) == Address) return c;
  return nullptr;
}

// The card holds the small image: the simulator's flash ranges are its.
bool HoldsImage(const std::string& Report, int Address, const std::string& Ranges) {
  const nlohmann::json card = ReportedCard(Report, Address);
  const nlohmann::json image = nlohmann::json::parse("{" + Ranges + "}")["ranges"];
  return card.is_object() && card.contains("flash") && card["flash"]["ranges"] == image;
}

// Each finish command in Err: the lines that begin "  velt-flash update ".
std::vector<std::string> FinishCommands(const std::string& Err) {
  std::vector<std::string> out;
  std::istringstream in(Err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  velt-flash update ", 0) == 0) out.push_back(line.substr(2));
  return out;
}

// Three buses, each a simulator behind a link named as a bench's adapters
// are (busA, busB, busC): the links are the ports velt-flash is given.
struct Bench {
  Bench(const std::string& Dir, const std::vector<std::vector<std::string>>& Cards) {
    for (size_t i = 0; i < Cards.size(); ++i) {
      sims.push_back(std::make_unique<FastSimBus>(Cards[i]));
      ports.push_back(Dir + "/bus" + static_cast<char>('A' + i));
      std::filesystem::create_symlink(sims.back()->Slave(), ports.back());
    }
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (auto& s : sims) out.push_back(s->Stop());
    return out;
  }
  std::vector<std::unique_ptr<FastSimBus>> sims;
  std::vector<std::string> ports;
};

struct BenchCase {
  const char* name;
  const char* command;  // "update" (with the image) or "search"
  std::vector<std::vector<std::string>> cards;  // each bus's simulator's
  // velt-flash's arguments after the command and the ports (PORT0..PORT2
  // in them stand for the ports, GONE for one nothing serves).
  std::vector<std::string> args;
  std::string typed;  // on its terminal
  int code;
  // SIGINT once standard output shows each bus writing a card.
  bool interruptWhileEveryBusWrites;
  std::function<void(const SpawnedRun&, const std::vector<std::string>& ports, const std::vector<std::string>& reports,
                     const std::string& ranges)>
      check;
};

}  // namespace

// Three buses updated at once: each bus's cards are written, with the
// cards given for one bus only there; one adapter pulled out ends its bus
// alone; SIGINT stops all three with a finish command for each that, run as
// printed, completes it; one answer to the events question serves every
// bus. The cases run side by side, each on its own three buses.
TEST(SeveralBuses, ThreeBusesAtOnce) {
  const velt::testing::SmallImageFile image;
  const std::string dir = velt::testing::MakeTempDir("velt-bench-");
  const std::string history = dir + "/history.jsonl";
  const std::vector<std::string> two = {"--card", "1:version=101", "--card", "2:version=101"};
  // 10 s a card: every bus is still on its first card when the last one
  // begins it, though their searches end a few seconds apart.
  const std::vector<std::string> slow = {"--card", "1:version=101", "--card", "2:version=101", "--write-ms", "250"};
  const std::vector<BenchCase> cases = {
      {"every bus written; --cards for one bus", "update", {two, {"--card", "3:version=101"}, two},
       {"--yes", "--json", "--cards", "PORT2:2"}, "", 0, false,
       [](const SpawnedRun& r, const std::vector<std::string>& ports, const std::vector<std::string>& reports,
          const std::string& ranges) {
         const auto doc = nlohmann::json::parse(r.out, nullptr, false);
         ASSERT_TRUE(doc.is_object()) << r.out;
         EXPECT_EQ(doc.value("exit_code", -1), 0) << r.out;
         ASSERT_EQ(doc["buses"].size(), 3u) << r.out;
         for (size_t i = 0; i < 3; ++i) {
           EXPECT_EQ(doc["buses"][i].value("port", ""), ports[i]) << r.out;
           EXPECT_EQ(doc["buses"][i].value("result", ""), "updated") << r.out;
         }
         EXPECT_TRUE(HoldsImage(reports[0], 1, ranges) && HoldsImage(reports[0], 2, ranges)) << reports[0];
         EXPECT_TRUE(HoldsImage(reports[1], 3, ranges)) << reports[1];
         EXPECT_TRUE(HoldsImage(reports[2], 2, ranges)) << reports[2];
         EXPECT_FALSE(HoldsImage(reports[2], 1, ranges)) << reports[2];  // not given for that bus
         // The progress lines on stderr name their bus.
         EXPECT_TRUE(Has(r.err, "\n{\"port\":\"" + ports[1] + "\",\"progress\":\"card\",\"address\":3,")) << r.err;
       }},
      {"one adapter pulled out", "update", {two, {"--card", "1:version=101,pull-cable-after=5", "--card", "2:version=101"}, two},
       {"--yes"}, "", 3, false,
       [](const SpawnedRun& r, const std::vector<std::string>& ports, const std::vector<std::string>& reports,
          const std::string& ranges) {
         EXPECT_TRUE(Has(r.err, "[busB] velt-flash: the adapter was disconnected while card 1 was being updated"))
             << r.err;
         EXPECT_TRUE(Has(r.err, "\n  velt-flash update --port " + ports[1] + " --image ")) << r.err;
         EXPECT_EQ(FinishCommands(r.err).size(), 1u) << r.err;
         EXPECT_TRUE(Has(r.out, "3 buses:\n  busA (" + ports[0] + "): updated\n  busB (" + ports[1] +
                                    "): port lost: the adapter was disconnected (exit code 3)\n  busC (" + ports[2] +
                                    "): updated\n"))
             << r.out;
         for (size_t i : {0, 2})
           EXPECT_TRUE(HoldsImage(reports[i], 1, ranges) && HoldsImage(reports[i], 2, ranges)) << reports[i];
         EXPECT_FALSE(HoldsImage(reports[1], 2, ranges)) << reports[1];
       }},
      {"SIGINT stops every bus", "update", {slow, slow, slow}, {"--yes"}, "", 128 + SIGINT, true,
       [](const SpawnedRun& r, const std::vector<std::string>& ports, const std::vector<std::string>&,
          const std::string&) {
         EXPECT_EQ(Count(r.err, "velt-flash: update stopped (SIGINT): aborted while card 1 was being updated"), 3)
             << r.err;
         const std::vector<std::string> finish = FinishCommands(r.err);
         ASSERT_EQ(finish.size(), 3u) << r.err;
         for (const std::string& port : ports) {
           EXPECT_EQ(std::count_if(finish.begin(), finish.end(),
                                   [&](const std::string& f) {
                                     return Has(f, " --port " + port + " ") && Has(f, " --yes --cards 1,2");
                                   }),
                     1)
               << r.err;
         }
         // And one command for the three, after the line per bus.
         EXPECT_TRUE(Has(r.out, "finish every bus left at once with:\n  velt-flash update --port " + ports[0] +
                                    " --port " + ports[1] + " --port " + ports[2] + " --image "))
             << r.out;
         EXPECT_TRUE(Has(r.out, " --yes --cards " + ports[0] + ":1,2 --cards " + ports[1] + ":1,2 --cards " +
                                    ports[2] + ":1,2\n"))
             << r.out;
       }},
      {"one answer to the events question for every bus", "update",
       {{"--card", "1:version=101,events=e"}, {"--card", "1:version=101,events=e"}, {"--card", "2:version=101"}},
       {}, "y\n", 0, false,
       [](const SpawnedRun& r, const std::vector<std::string>&, const std::vector<std::string>& reports,
          const std::string& ranges) {
         EXPECT_EQ(Count(r.err, "There are events for monitoring station."), 1) << r.err;
         EXPECT_TRUE(Has(r.err, "the answer to this question holds for every bus of the run")) << r.err;
         EXPECT_TRUE(HoldsImage(reports[0], 1, ranges)) << reports[0];
         EXPECT_TRUE(HoldsImage(reports[1], 1, ranges)) << reports[1];
         EXPECT_TRUE(HoldsImage(reports[2], 2, ranges)) << reports[2];
       }},
      {"a search with one port that does not open", "search", {two, {"--card", "3:version=101"}},
       {"--port", "GONE", "--json"}, "", 3, false,
       [](const SpawnedRun& r, const std::vector<std::string>& ports, const std::vector<std::string>&,
          const std::string&) {
         const auto doc = nlohmann::json::parse(r.out, nullptr, false);
         ASSERT_TRUE(doc.is_object()) << r.out;
         EXPECT_EQ(doc.value("exit_code", -1), 3) << r.out;
         ASSERT_EQ(doc["buses"].size(), 3u) << r.out;
         EXPECT_EQ(doc["buses"][0].value("result", ""), "searched") << r.out;
         EXPECT_EQ(doc["buses"][0]["cards"].size(), 2u) << r.out;
         EXPECT_EQ(doc["buses"][1].value("result", ""), "searched") << r.out;
         EXPECT_EQ(doc["buses"][1]["cards"][0].value("address", -1), 3) << r.out;
         EXPECT_EQ(doc["buses"][2].value("result", ""), "port error") << r.out;
         EXPECT_EQ(doc["buses"][2].value("error", ""), ports[0].substr(0, ports[0].size() - 4) + "gone: no such device")
             << r.out;
       }},
  };

  struct Outcome {
    SpawnedRun run;
    std::vector<std::string> ports, reports;
    std::vector<SpawnedRun> finishRuns;
  };
  std::vector<Outcome> outcomes(cases.size());
  std::vector<std::thread> runs;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const std::string withFlash = "PATH=" + std::string(VELT_BINARY_DIR) + ":" + path;
  for (size_t i = 0; i < cases.size(); ++i) {
    runs.emplace_back([&, i] {
      const BenchCase& c = cases[i];
      const std::string caseDir = dir + "/" + std::to_string(i);
      std::filesystem::create_directory(caseDir);
      Bench bench(caseDir, c.cards);
      Outcome& o = outcomes[i];
      o.ports = bench.ports;
      std::vector<std::string> all = {std::string(VELT_BINARY_DIR) + "/velt-flash", c.command};
      if (std::string(c.command) == "update") all.insert(all.end(), {"--image", image.path});
      for (const std::string& p : bench.ports) all.insert(all.end(), {"--port", p});
      for (std::string a : c.args) {
        // Plain text, no std::regex: ThreadSanitizer sees libstdc++ 12's
        // regex compiler race when threads compile at once.
        for (size_t b = 0; b < bench.ports.size(); ++b)
          if (const std::string name = "PORT" + std::to_string(b); a.rfind(name, 0) == 0)
            a = bench.ports[b] + a.substr(name.size());
        if (a == "GONE") a = caseDir + "/gone";
        all.push_back(a);
      }
      velt::testing::SpawnOptions so;
      so.Typed = c.typed;
      so.Environment = {"VELT_HISTORY=" + history};
      if (c.interruptWhileEveryBusWrites) {
        so.InterruptWhen = [](const std::string& out) {
          return Has(out, "[busA] card 1: Firmware updating") && Has(out, "[busB] card 1: Firmware updating") &&
                 Has(out, "[busC] card 1: Firmware updating");
        };
      }
      // A second question would wait for an answer nobody types: the run is
      // stopped then (and fails its case).
      so.InterruptWhenStderr = [](const std::string& err) {
        return Count(err, "There are events for monitoring station.") > 1;
      };
      o.run = velt::testing::Spawn(std::move(all), so);
      // Each finish command, run as printed by a shell, finishes its bus;
      // the three at once, as the bench would.
      if (c.interruptWhileEveryBusWrites) {
        const std::vector<std::string> finish = FinishCommands(o.run.err);
        o.finishRuns.resize(finish.size());
        std::vector<std::thread> finishing;
        for (size_t f = 0; f < finish.size(); ++f) {
          finishing.emplace_back([&, f] {
            velt::testing::SpawnOptions fo;
            fo.Environment = {withFlash, "VELT_HISTORY=" + history};
            o.finishRuns[f] = velt::testing::Spawn({"/bin/sh", "-c", finish[f]}, fo);
          });
        }
        for (auto& t : finishing) t.join();
      }
      o.reports = bench.Reports();
    });
  }
  for (auto& t : runs) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Outcome& o = outcomes[i];
    EXPECT_EQ(o.run.code, cases[i].code) << o.run.out << o.run.err;
    cases[i].check(o.run, o.ports, o.reports, image.ranges);
    for (const SpawnedRun& f : o.finishRuns) EXPECT_EQ(f.code, 0) << f.out << f.err;
    if (cases[i].interruptWhileEveryBusWrites) {
      // Stopped, then finished: every card of every bus holds the image.
      for (const std::string& report : o.reports)
        for (int a : {1, 2}) EXPECT_TRUE(HoldsImage(report, a, image.ranges)) << report;
    }
  }
  // Each bus's run is a record of its own in the one history file: how its
  // process ended, on its port.
  const std::vector<velt::history::Record> records = velt::history::ReadHistory(history).Records;
  auto endings = [&](const std::string& port) {
    std::multiset<std::string> out;
    for (const auto& r : records)
      if (r.Port == port) out.insert(r.Ending);
    return out;
  };
  using Endings = std::multiset<std::string>;
  for (const std::string& port : outcomes[0].ports) EXPECT_EQ(endings(port), Endings{"completed"}) << port;
  const std::vector<std::string>& pulled = outcomes[1].ports;
  EXPECT_EQ(endings(pulled[1]), Endings{"disconnected"});
  EXPECT_EQ(endings(pulled[2]), Endings{"completed"});
  for (const std::string& port : outcomes[2].ports)
    EXPECT_EQ(endings(port), (Endings{"completed", "interrupted"})) << port;
  std::filesystem::remove_all(dir);
}
