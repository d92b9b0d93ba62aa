// The history through the real programs: velt-flash updating cards of
// velt-bus-sim records each update, stopped or not, and lists what it
// recorded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "firmware/image_writer.h"
#include "history/history_file.h"
#include "support/fast_sim_bus.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/spawned_program.h"
#include "support/small_image.h"
#include "support/temp_dir.h"
#include "tools/sha256.h"

namespace {

using namespace velt;
using nlohmann::json;

using Outcome = velt::testing::SpawnedRun;

// velt-flash with Args and HISTORY as its history file (empty: none set);
// SIGINT once its standard output holds InterruptAt (empty: never).
Outcome Flash(std::vector<std::string> Args, const std::string& History, const std::string& InterruptAt = "") {
  std::vector<std::string> all = {std::string(VELT_BINARY_DIR) + "/velt-flash"};
  all.insert(all.end(), Args.begin(), Args.end());
  velt::testing::SpawnOptions o;
  o.Environment = {"VELT_HISTORY=" + History};
  if (!InterruptAt.empty()) o.InterruptWhen = [InterruptAt](const std::string& Out) { return Out.find(InterruptAt) != std::string::npos; };
  return velt::testing::Spawn(std::move(all), o);
}

using SimBus = velt::testing::FastSimBus;

// A folder of the test's own, with a small image (40 program lines, its
// firmware 3.05) in it.
class FlashHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = velt::testing::MakeTempDir("velt-flash-history-");
    const velt::testing::SmallImage img = velt::testing::MakeSmallImage(40);
    ByteString bytes;
    std::string why;
    ASSERT_TRUE(BuildImage(img.Data, {"3.05", 1798070400, 32, 77}, bytes, why)) << why;
    image_ = dir_ + "/station.img";
    std::ofstream(image_, std::ios::binary) << bytes;
    sha_ = Sha256Hex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<history::Record> Records(const std::string& Path) {
    const history::HistoryRead read = history::ReadHistory(Path);
    EXPECT_TRUE(read.Warnings.empty()) << read.Warnings[0];
    return read.Records;
  }

  std::string dir_, image_, sha_;
};

// An update adds one record naming the image by its SHA-256 and each card
// by its version before and after; two runs on two buses appending to one
// file at once leave two whole records; --no-history adds none; a history
// that cannot be written is warned of and the update goes on.
TEST_F(FlashHistory, AnUpdateAddsOneRecord) {
  std::ofstream(dir_ + "/file") << "not a folder";
  const std::string shared = dir_ + "/new/folder/history.jsonl";
  const struct {
    const char* name;
    std::string history;
    std::vector<std::string> extra;
    bool warned;
  } cases[] = {
      {"recorded", shared, {}, false},
      {"recorded beside", shared, {}, false},
      {"not recorded", dir_ + "/off.jsonl", {"--no-history"}, false},
      {"cannot be written", dir_ + "/file/history.jsonl", {}, true},
  };
  std::vector<Outcome> outcomes(std::size(cases));
  std::vector<std::thread> runs;
  for (size_t i = 0; i < std::size(cases); ++i)
    runs.emplace_back([&, i] {
      SimBus bus({"--card", "1:version=101", "--card", "2:version=100"});
      std::vector<std::string> args = {"update", "--port", bus.Slave(), "--image", image_, "--yes"};
      args.insert(args.end(), cases[i].extra.begin(), cases[i].extra.end());
      outcomes[i] = Flash(args, cases[i].history);
    });
  for (auto& t : runs) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Updating completed successfully"), std::string::npos) << o.out;
    const bool warned = o.err.find("history file " + c.history + " cannot be written") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << o.err;
    if (c.history != shared) {
      EXPECT_TRUE(Records(c.history).empty());
    }
  }
  const std::vector<history::Record> records = Records(shared);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].Port, records[1].Port) << "one record of each run";
  for (const history::Record& r : records) {
    EXPECT_EQ(r.Program, "velt-flash");
    EXPECT_EQ(r.Ending, "completed");
    EXPECT_EQ(r.Image.Sha256, sha_);
    EXPECT_EQ(r.Image.File, "station.img");
    EXPECT_EQ(r.Image.FirmwareVersion, "3.05");
    EXPECT_LE(r.Start, r.End);
    ASSERT_EQ(r.Cards.size(), 2u);
    const char* before[] = {"1.01", "1.00"};
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(r.Cards[k].Address, static_cast<int>(k + 1));
      EXPECT_EQ(r.Cards[k].VersionBefore, before[k]);
      EXPECT_EQ(r.Cards[k].VersionAfter, "3.05");
      EXPECT_EQ(r.Cards[k].Result, "updated");
      EXPECT_EQ(r.Cards[k].LinesWritten, 40);
      EXPECT_EQ(r.Cards[k].LinesTotal, 40u);
    }
  }
}

// Ctrl-C while a card is written: the record is still written, whole, and
// names the card as holding no firmware with the lines it acknowledged, as
// velt-flash's own table says.
TEST_F(FlashHistory, AnUpdateStoppedMidCardIsRecorded) {
  const std::string path = dir_ + "/history.jsonl";
  SimBus bus({"--card", "1:version=101", "--write-ms", "100"});
  const Outcome o =
      Flash({"update", "--port", bus.Slave(), "--image", image_, "--yes"}, path, "Firmware updating");
  EXPECT_EQ(o.code, 130) << o.out << o.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(o.out, m, std::regex("no firmware: (\\d+) of 40 lines written"))) << o.out;
  const std::vector<history::Record> records = Records(path);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Ending, "interrupted");
  EXPECT_EQ(records[0].Image.Sha256, sha_);
  ASSERT_EQ(records[0].Cards.size(), 1u);
  const history::CardEntry& c = records[0].Cards[0];
  EXPECT_EQ(c.Address, 1);
  EXPECT_EQ(c.Result, "no firmware");
  EXPECT_EQ(c.LinesWritten, std::stoi(m[1]));
  EXPECT_EQ(c.LinesTotal, 40u);
  EXPECT_EQ(c.VersionBefore, "1.01");
  EXPECT_EQ(c.VersionAfter, "");
}

// velt-flash history lists what the file holds, a damaged line skipped
// with its number, in each of its forms and filters.
TEST_F(FlashHistory, TheHistoryCommandListsTheRecords) {
  const std::string path = dir_ + "/history.jsonl";
  history::Record a;
  a.Start = "2027-01-01T10:00:00Z";
  a.Port = "/dev/ttyUSB0";
  a.Image.Sha256 = sha_;
  a.Cards = {{1, "VELT-1", "1.01", "3.05", "updated", 40, 40, "", 2}};
  history::Record b = a;
  b.Start = "2027-01-03T10:00:00Z";
  b.Port = "/dev/ttyUSB1";
  b.Cards = {{4, "VELT-1", "1.01", "", "no firmware", 12, 40, "", 2}};
  std::ofstream(path, std::ios::binary) << history::RecordLine(a) << "{\"format\": 1, \"sta\n" << history::RecordLine(b);
  const std::string page = dir_ + "/report.html";
  const struct {
    std::string args;
    std::vector<std::string> starts;  // the runs listed
  } cases[] = {
      {"--json", {a.Start, b.Start}},
      {"--json --since 2027-01-02", {b.Start}},
      {"--json --port /dev/ttyUSB0", {a.Start}},
      {"--json --card 4", {b.Start}},
      {"--csv", {a.Start, b.Start}},
      {"", {a.Start, b.Start}},
      {"--html " + page, {a.Start, b.Start}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(page);
    const velt::testing::ProgramRun r = velt::testing::RunCommand(
        "VELT_HISTORY='" + path + "' " + VELT_BINARY_DIR + "/velt-flash history " + c.args + " 2>" + dir_ + "/err");
    std::ifstream errIn(dir_ + "/err");
    const std::string err((std::istreambuf_iterator<char>(errIn)), {});
    EXPECT_EQ(r.code, 0) << r.out << err;
    EXPECT_NE(err.find(path + ": line 2 is damaged"), std::string::npos) << err;
    std::string listed = r.out;
    if (c.args.rfind("--html", 0) == 0) {
      std::ifstream in(page);
      listed.assign((std::istreambuf_iterator<char>(in)), {});
      EXPECT_NE(listed.find("</html>"), std::string::npos);
    }
    if (c.args.rfind("--json", 0) == 0) {
      const json j = json::parse(r.out, nullptr, false);
      ASSERT_TRUE(j.is_array()) << r.out;
      std::vector<std::string> starts;
      for (const json& run : j) starts.push_back(run["start"]);
      EXPECT_EQ(starts, c.starts);
      continue;
    }
    for (const std::string& s : {a.Start, b.Start}) {
      const bool wanted = std::find(c.starts.begin(), c.starts.end(), s) != c.starts.end();
      EXPECT_EQ(listed.find(s) != std::string::npos, wanted) << s << "\n" << listed;
    }
    EXPECT_NE(listed.find(sha_), std::string::npos) << listed;
  }
  // A usage error for a day that is none.
  EXPECT_EQ(velt::testing::RunProgram("velt-flash", "history --since 2027-02-30").code, 2);
}

}  // namespace
