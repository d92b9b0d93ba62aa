// The history's views and filter, and the record a run makes of the
// engine's outcomes.
#include "history/history_views.h"

#include <gtest/gtest.h>

#include <sstream>

#include "history/run_recorder.h"

namespace {

using namespace velt;
using namespace velt::history;

// A completed run in which each address in Cards was updated with all 40 lines written; tests then
// overwrite the fields they care about. End equals Start, and an empty Cards gives a run that
// touched no card.
Record MakeRun(const std::string& Start, const std::string& Port, std::vector<int> Cards) {
  Record r;
  r.Start = Start;
  r.End = Start;
  r.Program = "velt-flash";
  r.Port = Port;
  r.Image.Sha256 = "5a" + std::string(62, '0');
  r.Image.Lines = 40;
  r.Ending = "completed";
  for (int a : Cards) r.Cards.push_back({a, "VELT-1", "1.01", "1.02", "updated", 40, 40, "", 1.5});
  return r;
}

// Reduces each run to "start:cards", so one comparison shows both which runs were kept and how
// many cards were left in them.
std::vector<std::string> Starts(const std::vector<Record>& Records) {
  std::vector<std::string> out;
  for (const Record& r : Records) out.push_back(r.Start + ":" + std::to_string(r.Cards.size()));
  return out;
}

TEST(HistoryFilter, ChoosesByDayPortAndCard) {
  // This run has two names for its port, the device path and the by-id link, so that a filter can
  // be tried with the link.
  Record byId = MakeRun("2027-01-03T08:00:00Z", "/dev/ttyUSB1", {2});
  byId.Adapter.ById = "/dev/serial/by-id/usb-X";
  const std::vector<Record> all = {MakeRun("2027-01-01T10:00:00Z", "/dev/ttyUSB0", {1, 2}),
                                   MakeRun("2027-01-02T23:59:59Z", "COM5", {3}), byId,
                                   MakeRun("2027-01-04T00:00:00Z", "/dev/ttyUSB0", {})};
  // A filter is Since, Port and Card in that order. An empty text or an absent card sets no limit,
  // and the limits that are set must all hold: port /dev/ttyUSB0 with card 2 leaves one run out of
  // four. A card filter also trims the runs it keeps, so the first run goes from two cards to one,
  // and it drops runs without that card. Without it, a run that has no cards stays.
  const struct {
    Filter filter;
    std::vector<std::string> expected;  // start:cards kept
  } cases[] = {
      {{}, {"2027-01-01T10:00:00Z:2", "2027-01-02T23:59:59Z:1", "2027-01-03T08:00:00Z:1", "2027-01-04T00:00:00Z:0"}},
      {{"2027-01-03T00:00:00Z", "", {}}, {"2027-01-03T08:00:00Z:1", "2027-01-04T00:00:00Z:0"}},
      {{"2027-01-02T00:00:00Z", "COM5", {}}, {"2027-01-02T23:59:59Z:1"}},
      {{"", "/dev/ttyUSB0", {}}, {"2027-01-01T10:00:00Z:2", "2027-01-04T00:00:00Z:0"}},
      {{"", "/dev/serial/by-id/usb-X", {}}, {"2027-01-03T08:00:00Z:1"}},
      {{"", "", 2}, {"2027-01-01T10:00:00Z:1", "2027-01-03T08:00:00Z:1"}},
      {{"", "/dev/ttyUSB0", 2}, {"2027-01-01T10:00:00Z:1"}},
      {{"", "", 9}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.Since + " " + c.filter.Port + " " + (c.filter.Card ? std::to_string(*c.filter.Card) : "-"));
    const std::vector<Record> chosen = Chosen(all, c.filter);
    EXPECT_EQ(Starts(chosen), c.expected);
    // The counts in Starts do not tell which card survived the trimming, so its address is checked
    // here.
    if (c.filter.Card) {
      for (const Record& r : chosen) EXPECT_EQ(r.Cards[0].Address, *c.filter.Card);
    }
  }
}

// Splits the text into rows but leaves the quotes in, because Fields needs them to tell a
// separating comma from one inside a text.
std::vector<std::string> CsvRows(const std::string& Csv) {
  std::vector<std::string> rows;
  std::string row;
  bool quoted = false;
  for (size_t i = 0; i < Csv.size(); ++i) {
    const char c = Csv[i];
    // A doubled quote flips the state twice and so leaves it unchanged, which is why no look ahead
    // is needed here.
    if (c == '"') quoted = !quoted;
    // Any line end outside quotes ends a row, as a spreadsheet reads it.
    if (!quoted && c == '\n') {
      // Takes off the carriage return of a CRLF row end; one inside quotes is kept as part of the
      // field.
      if (!row.empty() && row.back() == '\r') row.pop_back();
      rows.push_back(row);
      row.clear();
      continue;
    }
    row += c;
  }
  // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(row.empty()) << "the last row is unended: " << row;
  return rows;
}

// Fields split as a spreadsheet splits them (quotes doubled inside quotes).
std::vector<std::string> Fields(const std::string& Row) {
  // Starts with one empty field, so that a row with n separating commas gives n + 1 fields, an
  // empty last one included.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < Row.size(); ++i) {
    const char c = Row[i];
    // Must be tested before the plain quote below, which would take the pair for an end and a new
    // start and lose the character. The field "say ""hi""" comes out as say "hi".
    if (quoted && c == '"' && i + 1 < Row.size() && Row[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(HistoryViews, CsvHasARowForEachCard) {
  // The port holds a comma, quotes and a line break, the characters that split a row or field when
  // left unquoted.
  Record odd = MakeRun("2027-01-02T00:00:00Z", "COM5, \"left\"\nport", {7});
  odd.Cards[0].Result = "no firmware";
  odd.Cards[0].LinesWritten = 12;
  odd.Cards[0].FailedStage = "Firmware updating\n30%";
  odd.Cards[0].Type = "say \"hi\"";
  const std::vector<Record> runs = {MakeRun("2027-01-01T00:00:00Z", "/dev/ttyUSB0", {1, 2}), odd,
                                    MakeRun("2027-01-03T00:00:00Z", "/dev/ttyUSB0", {})};
  const std::vector<std::string> rows = CsvRows(HistoryCsv(runs));
  // The heading, two rows for the first run, one for the second, and one for the run without
  // cards, which keeps its place with an empty address.
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::string> head = Fields(rows[0]);
  // Looks columns up by heading, so the test does not depend on their order. An unknown name gives
  // head.size(), which the ASSERT_LT below catches before it is used as an index.
  auto column = [&head](const std::string& Name) {
    return static_cast<size_t>(std::find(head.begin(), head.end(), Name) - head.begin());
  };
  for (const std::string& r : rows) EXPECT_EQ(Fields(r).size(), head.size()) << r;
  const struct {
    size_t row;
    const char *field, *value;
  } cells[] = {{1, "address", "1"},     {2, "address", "2"},           {3, "port", "COM5, \"left\"\nport"},
               {3, "result", "no firmware"}, {3, "lines_written", "12"}, {3, "failed_stage", "Firmware updating\n30%"}, {3, "type", "say \"hi\""},
               {1, "image_sha256", "5a00000000000000000000000000000000000000000000000000000000000000"},
               {4, "address", ""},      {4, "start", "2027-01-03T00:00:00Z"}, {1, "version_before", "1.01"},
               {1, "version_after", "1.02"}};
  for (const auto& c : cells) {
    ASSERT_LT(column(c.field), head.size()) << c.field;
    EXPECT_EQ(Fields(rows[c.row])[column(c.field)], c.value) << c.field << " of row " << c.row;
  }
}

TEST(HistoryViews, JsonIsTheRecords) {
  const std::vector<Record> runs = {MakeRun("2027-01-01T00:00:00Z", "/dev/ttyUSB0", {1}),
                                    MakeRun("2027-01-02T00:00:00Z", "COM5", {})};
  const nlohmann::json j = nlohmann::json::parse(HistoryJson(runs));
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string why;
    // Each element is read back with FromJson and compared whole, so a field lost on the way out
    // or in shows up; why gives the reader's reason in the failure text.
    EXPECT_EQ(FromJson(j[i], why), runs[i]) << why;
  }
}

TEST(HistoryViews, TheTableHasARowForEachCard) {
  Record r = MakeRun("2027-01-01T00:00:00Z", "/dev/ttyUSB0", {1, 4});
  r.Cards[1].Result = "no firmware";
  r.Cards[1].VersionAfter = "";
  r.Cards[1].LinesWritten = 9;
  const std::string table = HistoryTable({r});
  std::istringstream in(table);
  std::vector<std::string> rows;
  // Card rows are picked by their start, the address right-aligned in three columns and then a
  // blank. Changing that width in the table leaves rows empty and fails the count below.
  for (std::string l; std::getline(in, l);)
    if (l.rfind("  1 ", 0) == 0 || l.rfind("  4 ", 0) == 0) rows.push_back(l);
  ASSERT_EQ(rows.size(), 2u) << table;
  EXPECT_NE(rows[0].find("updated"), std::string::npos);
  EXPECT_NE(rows[0].find("40/40"), std::string::npos);
  EXPECT_NE(rows[1].find("no firmware"), std::string::npos);
  EXPECT_NE(rows[1].find("9/40"), std::string::npos);
  EXPECT_NE(table.find(r.Image.Sha256), std::string::npos);
}

// One page, nothing to run or fetch, each text escaped, each outcome in
// its colour's class, each run's image by its SHA-256.
TEST(HistoryViews, TheHtmlPageStandsAlone) {
  // The port holds markup, an ampersand and quotes, to show that text from a record cannot become
  // part of the page's structure.
  Record a = MakeRun("2027-01-01T00:00:00Z", "<b>port</b> & \"x\"", {1, 2, 3, 4});
  a.Cards[1].Result = "no firmware";
  a.Cards[2].Result = "not updated";
  a.Cards[3].Result = "failed";
  Record b = MakeRun("2027-01-02T00:00:00Z", "COM5", {5});
  b.Image.Sha256 = "7f" + std::string(62, '1');
  const std::string page = HistoryHtml({a, b}, "2027-01-05T00:00:00Z");
  for (const char* never : {"<script", "http:", "https:", "src=", "@import", "url(", "<b>port"})
    EXPECT_EQ(page.find(never), std::string::npos) << never;
  EXPECT_NE(page.find("&lt;b&gt;port&lt;/b&gt; &amp; &quot;x&quot;"), std::string::npos);
  EXPECT_NE(page.find(a.Image.Sha256), std::string::npos);
  EXPECT_NE(page.find(b.Image.Sha256), std::string::npos);
  const struct {
    const char *result, *cls;
  } looks[] = {{"updated", "good"}, {"no firmware", "bad"}, {"not updated", "left"}, {"failed", "bad"}};
  // The whole cell is searched for, class and text together, so a result shown in another
  // outcome's class fails. "no firmware" and "failed" share one class.
  for (const auto& l : looks)
    EXPECT_NE(page.find(std::string("<td class=\"") + l.cls + "\">" + l.result + "</td>"), std::string::npos)
        << l.result;
  size_t tables = 0;
  // Each run has one section, whatever its number of cards: four cards and one card give two.
  for (size_t at = page.find("<section>"); at != std::string::npos; at = page.find("<section>", at + 1)) ++tables;
  EXPECT_EQ(tables, 2u);
  // The closing tag and its line end are 8 characters, so the last match must begin 8 before the
  // end, with nothing after it.
  EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

// The record of a run: the ticked cards only, each with its version before
// (the search's) and after (read back), the engine's outcome in words, its
// lines, the stage shown when a step failed, its time.
TEST(RunRecorder, RecordsTheEnginesOutcomes) {
  FirmwareImage image;
  image.Header.Version = "1.02";
  image.Header.DateText = "1798070400";
  image.Header.Source = 0;
  image.Header.FileName = "/some/folder/station.img";
  image.Records.resize(40);
  TCards cards{};
  // Three characters without a terminating zero, copied by count below. '1', '0', '1' is recorded
  // as "1.01", and the zeros of card 2 as an empty version.
  const char digits[][3] = {{'1', '0', '1'}, {'1', '0', '0'}, {0, 0, 0}, {'2', '0', '0'}};
  for (int a = 0; a < 4; ++a) {
    cards[a].Present = 1;
    cards[a].Kind = a == 2 ? CardKind::None : CardKind::Ours;
    cards[a].Erased = a == 2;
    std::copy(digits[a], digits[a] + 3, cards[a].VersionDigits);
  }
  const auto t0 = WallClock::time_point(std::chrono::seconds(1798070400));
  RunRecorder rec;
  rec.Begin("velt-flash", "/dev/ttyUSB0", {"by-id", "A1", "FT232R"}, ImageOf(image, "ab"), cards, t0);
  // A card's time runs from its own call to the next one: 1 to 4 s is 3.0, 4 to 6.5 s is 2.5. The
  // call with 16 has no entry of its own but ends card 2 at 8 s, giving 1.5, rather than at the
  // finish at 9 s.
  rec.Working(0, t0 + std::chrono::seconds(1));
  rec.Working(1, t0 + std::chrono::seconds(4));
  rec.Working(2, t0 + std::chrono::milliseconds(6500));
  rec.Working(16, t0 + std::chrono::seconds(8));
  rec.ReadBack(0, AppVersion{"102", "16122026"});
  rec.ReadBack(1, std::nullopt);
  CardOutcomes outcomes{};
  // The updated card is recorded with 40 lines although 39 is given here, while the 17 of card 2
  // is kept as it is.
  outcomes[0] = {CardResult::Updated, 39, true, false};
  outcomes[1] = {CardResult::Failed, 0, false, false};
  outcomes[2] = {CardResult::NoFirmware, 17, false, true};
  outcomes[3] = {CardResult::NotTicked, 0, false, false};
  // Card 5 was not found by the search, as its entry in cards is still zeroed. It is recorded all
  // the same, with type "unknown", since its outcome is something other than NotTicked.
  outcomes[5] = {CardResult::NotStarted, 0, false, false};
  std::array<std::string, kCardCount> stages;
  stages[1] = "Memory clearing";
  stages[2] = "Firmware updating 42%";
  // Belongs to a card that was not started, so the text must not reach the record.
  stages[5] = "should not show";
  const Record r = rec.Finish(ProcessEnd::Interrupted, outcomes, stages, t0 + std::chrono::seconds(9));
  EXPECT_FALSE(rec.Begun());
  EXPECT_EQ(r.Start, "2026-12-24T00:00:00Z");
  EXPECT_EQ(r.End, "2026-12-24T00:00:09Z");
  EXPECT_EQ(r.Ending, "interrupted");
  EXPECT_EQ(r.Format, history::kFormatVersion);
  // The folder is dropped from the image's path; the build date comes from the header's seconds,
  // written as UTC.
  EXPECT_EQ(r.Image.File, "station.img");
  EXPECT_EQ(r.Image.BuildDate, "2026-12-24T00:00:00Z");
  EXPECT_EQ(r.Image.Sha256, "ab");
  EXPECT_EQ(r.Adapter.Serial, "A1");
  // Card 3 is missing because it was not ticked, though it was present. The seconds are halves and
  // whole numbers, which a double holds exactly, so comparing for equality works.
  const std::vector<CardEntry> expected = {
      {0, "VELT-1", "1.01", "1.02", "updated", 40, 40, "", 3.0},
      {1, "VELT-1", "1.00", "", "failed", 0, 40, "Memory clearing", 2.5},
      {2, "no firmware", "", "", "no firmware", 17, 40, "Firmware updating 42%", 1.5},
      {5, "unknown", "", "", "not started", 0, 40, "", 0.0},
  };
  EXPECT_EQ(r.Cards, expected);
}

TEST(RunRecorder, FindsTheAdapterBehindThePort) {
  const std::vector<PortInfo> ports = {{"/dev/ttyS0", "", "", "", ""},
                                       {"/dev/ttyUSB0", "FT232R", "/dev/serial/by-id/usb-FTDI-A1", "A1", "ftdi_sio"}};
  // A port is found by its device path or by its by-id link. The order of fields differs between
  // the types: the description is second in PortInfo and last in AdapterEntry.
  EXPECT_EQ(AdapterOf("/dev/ttyUSB0", ports), (AdapterEntry{"/dev/serial/by-id/usb-FTDI-A1", "A1", "FT232R"}));
  EXPECT_EQ(AdapterOf("/dev/serial/by-id/usb-FTDI-A1", ports).Serial, "A1");
  // A listed port without adapter details and a port that is not listed both give an empty entry,
  // so a caller cannot tell them apart by the result.
  EXPECT_EQ(AdapterOf("/dev/ttyS0", ports), AdapterEntry{});
  EXPECT_EQ(AdapterOf("/dev/ttyACM9", ports), AdapterEntry{});
}

}  // namespace
