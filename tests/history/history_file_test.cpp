// The history file: a record written whole, writers at once, damaged
// lines, a file that cannot be written.
#include "history/history_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using namespace velt::history;

Record Sample(const std::string& Start, int Cards = 2) {
  Record r;
  r.Start = Start;
  r.End = Start;
  r.Program = "velt-flash";
  r.ProgramVersion = "0.1";
  r.Computer = "bench";
  r.Port = "/dev/ttyUSB0";
  r.Adapter = {"/dev/serial/by-id/usb-FTDI_A10K5XYZ-if00-port0", "A10K5XYZ", "FT232R USB UART"};
  r.Image = {"station.img", false, std::string(64, 'a'), "1.02", "2026-12-16T00:00:00Z", "1.02", 40};
  r.Ending = "completed";
  for (int a = 0; a < Cards; ++a) r.Cards.push_back({a, "VELT-1", "1.01", "1.02", "updated", 40, 40, "", 3.5});
  return r;
}

std::vector<std::string> LinesOf(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = velt::testing::MakeTempDir("velt-history-"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& Name = "history.jsonl") const { return dir_ + "/" + Name; }
  std::string dir_;
};

// One line each, read back as written, whatever its texts hold; the folders
// on the way are made.
TEST_F(HistoryFile, ARecordIsOneLineReadBackAsWritten) {
  Record odd = Sample("2027-01-04T10:00:00Z");
  odd.Port = "COM5 \"quoted\"\nsecond line";
  odd.Cards[0].FailedStage = "Firmware updating 42%\r\n";
  odd.Cards[1].Result = "no firmware";
  const Record cases[] = {Sample("2027-01-04T09:00:00Z"), odd, Sample("2027-01-04T11:00:00Z", 0)};
  const std::string path = dir_ + "/a/b/history.jsonl";
  for (const Record& r : cases) EXPECT_EQ(AppendRecord(path, r), "");
  const std::vector<std::string> lines = LinesOf(path);
  ASSERT_EQ(lines.size(), std::size(cases));
  const HistoryRead read = ReadHistory(path);
  EXPECT_TRUE(read.Warnings.empty()) << read.Warnings[0];
  ASSERT_EQ(read.Records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(read.Records[i], cases[i]) << lines[i];
    EXPECT_EQ(nlohmann::json::parse(lines[i])["format"], kFormatVersion);
  }
}

// Lines that are no record are skipped, each named by its number; the
// others are all read.
TEST_F(HistoryFile, ADamagedLineIsSkippedWithItsNumber) {
  {
    std::ofstream out(Path(), std::ios::binary);
    out << RecordLine(Sample("2027-01-01T00:00:00Z"))  // 1
        << "{\"format\": 1, \"start\": \"2027-01-0\n"     // 2: cut short
        << "\n"                                           // 3: empty, nothing to say
        << "not json at all\n"                            // 4
        << "{\"format\": 99, \"start\": \"x\"}\n"         // 5: a later format
        << "{\"start\": \"x\"}\n"                         // 6: no format
        << "[1, 2]\n"                                     // 7
        << "{\"format\": 1, \"cards\": 3}\n"              // 8: a field of the wrong kind
        << RecordLine(Sample("2027-01-02T00:00:00Z"))     // 9
        << "{\"format\": 1, \"start\": \"2027-01-03";     // 10: unended
  }
  const HistoryRead read = ReadHistory(Path());
  ASSERT_EQ(read.Records.size(), 2u);
  EXPECT_EQ(read.Records[0].Start, "2027-01-01T00:00:00Z");
  EXPECT_EQ(read.Records[1].Start, "2027-01-02T00:00:00Z");
  std::vector<std::string> named;
  for (const std::string& w : read.Warnings) {
    const size_t at = w.find(": line ");
    ASSERT_NE(at, std::string::npos) << w;
    named.push_back(w.substr(at + 7, w.find(' ', at + 7) - at - 7));
    EXPECT_EQ(w.rfind(Path(), 0), 0u) << w;
  }
  EXPECT_EQ(named, (std::vector<std::string>{"2", "4", "5", "6", "7", "8", "10"}));
}

// A record appended after a line left unended begins a line of its own.
TEST_F(HistoryFile, ARecordAfterAnUnendedLineStartsItsOwn) {
  std::ofstream(Path(), std::ios::binary) << RecordLine(Sample("2027-01-01T00:00:00Z")) << "{\"format\": 1, \"sta";
  EXPECT_EQ(AppendRecord(Path(), Sample("2027-01-02T00:00:00Z")), "");
  const HistoryRead read = ReadHistory(Path());
  ASSERT_EQ(read.Records.size(), 2u);
  EXPECT_EQ(read.Records[1].Start, "2027-01-02T00:00:00Z");
  ASSERT_EQ(read.Warnings.size(), 1u);
  EXPECT_NE(read.Warnings[0].find("line 2 "), std::string::npos) << read.Warnings[0];
}

// Writers appending at once, each opening the file itself as another
// program does: every line is one whole record, none lost. The records are
// large (far past a pipe's atomic size) so that a write in pieces would
// show.
TEST_F(HistoryFile, WritersAtOnceNeverMixTheirLines) {
  constexpr int kWriters = 4, kEach = 60;
  std::vector<std::thread> writers;
  std::vector<std::string> warnings(kWriters);
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        Record r = Sample("2027-01-04T00:00:00Z", 16);
        r.Computer = "writer " + std::to_string(w) + " record " + std::to_string(i);
        r.Cards[0].FailedStage = std::string(20000 + 97 * i, static_cast<char>('a' + w));
        const std::string why = AppendRecord(Path(), r);
        if (!why.empty()) warnings[static_cast<size_t>(w)] = why;
      }
    });
  for (auto& t : writers) t.join();
  for (const std::string& w : warnings) EXPECT_EQ(w, "");
  const HistoryRead read = ReadHistory(Path());
  EXPECT_TRUE(read.Warnings.empty()) << read.Warnings.size() << " damaged lines, the first: " << read.Warnings[0];
  ASSERT_EQ(read.Records.size(), static_cast<size_t>(kWriters * kEach));
  std::vector<std::vector<bool>> seen(kWriters, std::vector<bool>(kEach));
  for (const Record& r : read.Records) {
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(r.Computer.c_str(), "writer %d record %d", &w, &i), 2) << r.Computer;
    ASSERT_TRUE(w >= 0 && w < kWriters && i >= 0 && i < kEach) << r.Computer;
    EXPECT_EQ(r.Cards[0].FailedStage, std::string(20000 + 97 * i, static_cast<char>('a' + w)));
    EXPECT_EQ(r.Cards.size(), 16u);
    seen[static_cast<size_t>(w)][static_cast<size_t>(i)] = true;
  }
  for (const auto& s : seen)
    for (bool b : s) EXPECT_TRUE(b);
}

// A history that cannot be written says which and why; nothing is thrown.
TEST_F(HistoryFile, AFileThatCannotBeWrittenGivesAWarning) {
  std::ofstream(Path("plain"), std::ios::binary) << "a file, not a folder";
  std::filesystem::create_directory(Path("folder"));
  const std::string cases[] = {Path("plain") + "/history.jsonl", Path("folder"), ""};
  for (const std::string& path : cases) {
    const std::string why = AppendRecord(path, Sample("2027-01-04T00:00:00Z"));
    EXPECT_NE(why.find("cannot be written"), std::string::npos) << path << ": " << why;
    if (!path.empty()) EXPECT_NE(why.find(path), std::string::npos) << why;
  }
  // A file that does not exist holds no records, and no warning.
  const HistoryRead none = ReadHistory(Path("missing.jsonl"));
  EXPECT_TRUE(none.Records.empty());
  EXPECT_TRUE(none.Warnings.empty());
}

#ifndef _WIN32
// VELT_HISTORY names the file; without it the user's data folder (Linux).
TEST(HistoryPath, TheEnvironmentNamesIt) {
  const struct {
    const char *history, *xdg, *home;
    std::string expected;
  } cases[] = {
      {"/tmp/h.jsonl", "/x", "/home/u", "/tmp/h.jsonl"},
      {nullptr, "/x/data", "/home/u", "/x/data/velt1flash/history.jsonl"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/velt1flash/history.jsonl"},
      {"", "", "/home/u", "/home/u/.local/share/velt1flash/history.jsonl"},
  };
  auto set = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set("VELT_HISTORY", c.history);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(HistoryPath(), c.expected);
  }
}
#endif

}  // namespace
