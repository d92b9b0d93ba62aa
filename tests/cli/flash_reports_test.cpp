// velt-flash's reports from a snapshot of the cards, with no port: the
// table's rows for each situation a card can end an update in, the JSON text
// (valid UTF-8, comma-separated, the update's fields only for an update), the
// progress line, and the choice of cards given by address.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "cli/card_report.h"
#include "cli/card_choice.h"
#include "cli/finish_command.h"
#include "cli/flash_command_line.h"
#include "cli/flash_run.h"
#include "cli/json_report.h"
#include "cli/line_in_place.h"
#include "cli/log_file.h"
#include "cli/ports_text.h"
#include "cli/progress_printer.h"
#include "cli/run_advice.h"
#include "cli/search_progress.h"
#include "cli/stop_signal.h"
#include "engine/engine_fixture.h"
#include "engine/steps.h"

using namespace velt;
using namespace velt::flash;

namespace {

// Builds a found card of the updatable type, ticked unless told otherwise. The display text, the
// bare digits and the date are separate fields: "v 1.01" goes to the table as it is, while the
// digits 101 are what a version number is made from. The tests overwrite single fields afterwards
// to get their special cases.
TCard Ours(uint8_t Status, bool Selected = true) {
  TCard c;
  c.Present = 1;
  c.Kind = CardKind::Ours;
  c.Selected = Selected ? 1 : 0;
  c.Status = Status;
  c.VersionText = "v 1.01";
  // Exactly three characters are copied, with no terminating zero, so the digits are to be read by
  // count and not as a C string.
  std::copy_n("101", 3, c.VersionDigits);
  c.AppDate = "12-05-2009";
  return c;
}

// A ticked card at Status with Lines of its program lines acknowledged.
TCard Written(uint8_t Status, int32_t Lines) {
  TCard c = Ours(Status);
  c.LinesDone = Lines;
  return c;
}

}  // namespace

// velt-flash's words for each outcome the engine decides: the table's
// result column and the JSON's "result".
TEST(CardReport, VeltFlashsWordsForEachOutcome) {
  struct Row {
    // The braces fill in the result, the lines acknowledged, whether the whole image is written
    // and, where a fourth value stands, whether a step failed. So {NoFirmware, 16, false, true} is
    // a card that stopped after 16 lines because of a failure; without the last value it stopped
    // for another reason, and the row leaves out the "Error!" part.
    CardOutcome outcome;
    const char* stage;
    const char* row;
    const char* json;
  } rows[] = {
      {{CardResult::Updated, 39, true}, "Updating completed", "Updating completed", "updated"},
      {{CardResult::UpdatedEventsKept, 39, true}, "Updating completing", "updated, events kept",
       "updated, events kept"},
      {{CardResult::Failed, 0, false}, "Memory clearing", "Error! Memory clearing", "failed"},
      {{CardResult::Failed, 0, false}, "", "Error! ", "failed"},
      {{CardResult::NoFirmware, 16, false}, "Firmware updating 40%",
       "no firmware: 16 of 40 lines written; update it again", "no firmware"},
      {{CardResult::NoFirmware, 0, false}, "Memory clearing", "no firmware: 0 of 40 lines written; update it again",
       "no firmware"},
      {{CardResult::NoFirmware, 16, false, true}, "Firmware updating 40%",
       "no firmware: 16 of 40 lines written; update it again (Error! Firmware updating 40%)", "no firmware"},
      {{CardResult::NotUpdated, 39, true}, "Updating completing", "not updated", "not updated"},
      {{CardResult::NotUpdated, 0, false}, "Device identification", "not updated", "not updated"},
      {{CardResult::NotStarted, 0, false}, "", "not started", "not started"},
      {{CardResult::RestartUnconfirmed, 39, true}, "Updating completed",
       "written, restart not confirmed: power the card off and on, then search again", "restart not confirmed"},
      {{CardResult::NotTicked, 0, false}, "", "skipped", "skipped"},
  };
  // Each outcome goes through the table's text and the JSON report in turn, so the two can't drift
  // apart in what they say of the same card.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    UpdateOutcome u;
    // Outcomes and stages are indexed by card address. Only address 5 is filled in, so card 5 is
    // the first and only entry of the JSON's card array, at index 0.
    u.Outcomes[5] = row.outcome;
    u.LastStage[5] = row.stage;
    u.TotalLines = 40;
    EXPECT_EQ(RowResult(5, u), row.row);
    EXPECT_STREQ(ResultWord(row.outcome.Result), row.json);
    TCards cards;
    // Seven is the line count of no row above, so a report that took the card's own counter
    // instead of the outcome would fail at lines_done.
    cards[5] = Written(kStepLineAcked, 7);  // what the card's status says is not read
    // The first argument holds the command, port, result, message, error and image in that order.
    // Parsing throws on text that is not JSON, which fails the test as well.
    const nlohmann::json j = nlohmann::json::parse(JsonReport({"update", "p", "x", "", "", {}}, cards, &u, 40));
    EXPECT_EQ(j["cards"][0]["result"], row.json);
    // A written image counts as all its lines although the outcome's counter stops at 39:
    // {Updated, 39, true} must give 40, while {NoFirmware, 16, false} stays at 16.
    EXPECT_EQ(j["cards"][0]["lines_done"], row.outcome.ImageWritten ? 40 : row.outcome.LinesWritten);
    // The key is read with a default, so a card without it counts as false. It must be true only
    // for the row whose StepFailed is set; the rows with the result Failed leave that flag unset,
    // since their result word already says it.
    EXPECT_EQ(j["cards"][0].value("failed", false), row.outcome.StepFailed) << "a failure that left it empty";
  }
}

TEST(CardReport, TheVersionReadBackBesideTheResult) {
  // The card answers with bare digits and a date as day, month and year run together, while the
  // image's version comes with its point. "305" therefore has to be matched with "3.05", not
  // compared as text.
  const AppVersion v305{"305", "24122026"}, v102{"102", "12052009"};
  struct Row {
    const char* name;
    // Three states are told apart: {} was not asked, {true, nullopt} was asked and gave no answer,
    // and {true, version} answered.
    ReadBack read;
    const char* imageVersion;
    const char* result;
    // True takes both an answer and a known image version that disagree. Silence or an unknown
    // image version is no difference, so neither may raise a false alarm.
    bool differs;
  } rows[] = {
      {"not asked", {}, "3.05", "Updating completed", false},
      {"the image's version", {true, v305}, "3.05", "Updating completed, now v 3.05", false},
      {"another version", {true, v102}, "3.05", "Updating completed, now v 1.02, not the image's 3.05", true},
      {"the image's version not known", {true, v102}, "", "Updating completed, now v 1.02", false},
      {"no answer", {true, std::nullopt}, "3.05", "Updating completed, no answer when asked for its version", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateOutcome u;
    // The outcome is the same in every row, so whatever changes in the result text comes from the
    // version read back.
    u.Outcomes[5] = {CardResult::Updated, 39, true};
    u.ReadBacks[5] = row.read;
    u.ImageVersion = row.imageVersion;
    EXPECT_EQ(RowResult(5, u), row.result);
    EXPECT_EQ(ReadBackDiffers(row.read, row.imageVersion), row.differs);
  }
}

TEST(JsonReport, TheVersionReadBackOnlyForACardThatWasAsked) {
  TCards cards;
  cards[1] = Ours(kStepQuietNext);
  cards[2] = Ours(kStepQuietNext);
  cards[3] = Ours(kStepQuietNext);
  // An unticked card whose read-back stays at its default. It is reported as skipped and must not
  // carry the fields of a card that was asked.
  cards[4] = Ours(0, false);
  UpdateOutcome u;
  // The outcomes are worked out from the cards' statuses here, not set by hand; a ticked card at
  // kStepQuietNext counts as updated.
  u.Outcomes = OutcomesOf(cards, ProcessEnd::Completed);
  u.ImageVersion = "3.05";
  u.ReadBacks[1] = {true, AppVersion{"305", "24122026"}};
  u.ReadBacks[2] = {true, AppVersion{"102", "12052009"}};
  u.ReadBacks[3] = {true, std::nullopt};
  const nlohmann::json j = nlohmann::json::parse(JsonReport({"update", "p", "updated", "", "", {}}, cards, &u, 9));
  struct Row {
    // A position in the JSON array, not an address: no card is present at address 0, so index 0 is
    // card 1, index 1 is card 2 and index 2 is card 3.
    size_t index;
    // A card that gave no answer has version_differs null, not false, so that a reader of the JSON
    // can tell "the same version" from "not known". The date is turned round on the way: 24122026
    // becomes 2026-12-24.
    const char* json;
  } rows[] = {
      {0, R"({"version_after": "3.05", "date_after": "2026-12-24", "version_differs": false})"},
      {1, R"({"version_after": "1.02", "date_after": "2009-05-12", "version_differs": true})"},
      {2, R"({"version_after": null, "date_after": null, "version_differs": null})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    const nlohmann::json expected = nlohmann::json::parse(row.json);
    // Only the keys named in the row are compared, so other fields can be added to a card without
    // touching this test.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(j["cards"][row.index][key], value) << key;
  }
  EXPECT_FALSE(j["cards"][3].contains("version_after")) << "a skipped card is not asked";
}

TEST(CardReport, ATableRowForEachPresentCardInItsColumns) {
  TCards cards;
  cards[0] = Ours(kStepQuietNext);
  // Present but of another type and not ticked. Its version is still shown, its date column stays
  // blank and its result is "skipped".
  cards[4].Present = 1;
  cards[4].Kind = CardKind::Other;
  cards[4].VersionText = "v 2.10";
  // With Erased set below, a failed step becomes "no firmware" with the error in brackets. The
  // same status without Erased gives plain "failed", as the JSON test further down shows for its
  // card 3.
  cards[7] = Ours(kStepFailed);
  cards[7].Kind = CardKind::None;  // found in its boot loader: it holds no firmware
  cards[7].Erased = true;
  cards[7].VersionText = "---";
  cards[7].AppDate = "";
  cards[9].Present = 1;  // answered, but not as any type
  cards[12] = Ours(kStepQuietNext);
  cards[12].Present = 0;  // not found: no row
  UpdateOutcome u;
  u.Outcomes = OutcomesOf(cards, ProcessEnd::Completed);
  u.LastStage[7] = "Memory clearing";
  u.TotalLines = 40;
  // The columns are 6, 12, 11, 12 and 10 characters wide, and the result runs free at the end. "no
  // firmware" has 11 letters, so it fills the type column up to a single space; a longer type name
  // would need a wider column.
  EXPECT_EQ(CardReport(cards, &u),
            "Addr  Type        Version    Date        Selected  Result\n"
            "0     VELT-1      v 1.01     12-05-2009  yes       Updating completed\n"
            "4     other       v 2.10                 no        skipped\n"
            "7     no firmware ---                    yes       no firmware: 0 of 40 lines written; update it again "
            "(Error! Memory clearing)\n"
            "9     unknown                            no        skipped\n");
  // Without an update there is no result column. The selected column is then 9 characters wide, so
  // the lines still end in padding spaces, which the comparison includes.
  EXPECT_EQ(CardReport(cards, nullptr),
            "Addr  Type        Version    Date        Selected \n"
            "0     VELT-1      v 1.01     12-05-2009  yes      \n"
            "4     other       v 2.10                 no       \n"
            "7     no firmware ---                    yes      \n"
            "9     unknown                            no       \n");
}

// The whole text is compared byte for byte, so line breaks, the order of the keys and the commas
// between cards are fixed too. The report's last value is a bit mask by address: 1u << 3 gives
// card 3 "events": true and card 1 false. The empty error text leaves no "error" key, and the
// engine's message passes through with its spelling unchanged.
TEST(JsonReport, CardsCommaSeparatedTextsAsValidUtf8AndTheUpdatesFieldsOnlyForAnUpdate) {
  TCards cards;
  cards[1] = Ours(kStepQuietNext);
  cards[1].LinesDone = 93;  // the engine's counter stops one short of the last line
  cards[3] = Ours(kStepFailed);
  cards[3].VersionText = "v\"1\\\x01\xe9";  // as a card answered it: a lone byte that is not UTF-8
  // One character that is no digit is enough to make version_number null, while the display text
  // is still reported, escaped.
  std::copy_n("1x1", 3, cards[3].VersionDigits);
  // A failed card keeps its own count, 7 of 94. Card 1 is reported with 94 although its counter
  // says 93, because its image is completely written.
  cards[3].LinesDone = 7;
  UpdateOutcome u;
  u.Outcomes = OutcomesOf(cards, ProcessEnd::Completed);
  u.LastStage[1] = "Updating completed";
  u.LastStage[3] = "Firmware \"7%\"";
  // Card 3 told of stored events in the search.
  EXPECT_EQ(JsonReport({"update", "/dev/tty\\S0\xc3\xa9", "failed", "Updating completed with errorrs!", "", {},
                        1u << 3},
                       cards, &u, 94),
            "{\"command\": \"update\", \"port\": \"/dev/tty\\\\S0\xc3\xa9\", \"result\": \"failed\", "
            "\"message\": \"Updating completed with errorrs!\",\n"
            " \"cards\": [\n"
            "  {\"address\": 1, \"type\": \"VELT-1\", \"version\": \"v 1.01\", \"date\": \"12-05-2009\", "
            "\"selected\": true, \"result\": \"updated\", \"stage\": \"Updating completed\", \"lines_done\": 94, "
            "\"lines_total\": 94, \"version_number\": \"1.01\", \"date_iso\": \"2009-05-12\", \"events\": false},\n"
            "  {\"address\": 3, \"type\": \"VELT-1\", \"version\": \"v\\\"1\\\\\\u0001\xef\xbf\xbd\", "
            "\"date\": \"12-05-2009\", \"selected\": true, \"result\": \"failed\", "
            "\"stage\": \"Firmware \\\"7%\\\"\", \"lines_done\": 7, \"lines_total\": 94, \"version_number\": null, "
            "\"date_iso\": \"2009-05-12\", \"events\": true}\n"
            " ]}\n");
  // With card 3 gone, the same table serves a search. The single entry left must have no comma
  // behind it.
  cards[3].Present = 0;
  // A null update drops result, stage, lines_done and lines_total. The events flag stays, now from
  // bit 1 for card 1, because the search is what learns of stored events.
  EXPECT_EQ(JsonReport({"search", "p", "searched", "", "", {}, 1u << 1}, cards, nullptr, 0),
            "{\"command\": \"search\", \"port\": \"p\", \"result\": \"searched\",\n"
            " \"cards\": [\n"
            "  {\"address\": 1, \"type\": \"VELT-1\", \"version\": \"v 1.01\", \"date\": \"12-05-2009\", "
            "\"selected\": true, \"version_number\": \"1.01\", \"date_iso\": \"2009-05-12\", \"events\": true}\n"
            " ]}\n");
  // No cards at all still gives an opened and closed array, so that a reader can loop over it
  // without a special case.
  EXPECT_EQ(JsonReport({"search", "p", "searched", "", "", {}}, TCards{}, nullptr, 0),
            "{\"command\": \"search\", \"port\": \"p\", \"result\": \"searched\",\n \"cards\": [\n ]}\n");
}

TEST(JsonReport, AnUpdatesImageAnErrorAndThePorts) {
  // The fields are the version, build time, whether it is built in, file, line count and the
  // version a card will show. The build time is kept as the text it came as, and the date is
  // worked out from it as seconds since 1970. The empty file name becomes null.
  const JsonImage builtIn{"1.02", "1797379200", true, "", 1568, "1.02"};
  EXPECT_EQ(JsonError({"update", "/dev/ttyUSB0", "port error", "", "/dev/ttyUSB0: busy", builtIn}),
            "{\"command\": \"update\", \"port\": \"/dev/ttyUSB0\", \"result\": \"port error\", "
            "\"error\": \"/dev/ttyUSB0: busy\", \"image\": {\"version\": \"1.02\", \"build_time\": \"1797379200\", "
            "\"date\": \"2026-12-16T00:00:00Z\", \"built_in\": true, \"file\": null, \"lines\": 1568, \"card_version\": \"1.02\"}}\n");
  // The build time "soon" is no number, so it is repeated as it is and the date is null. The byte
  // 0xff in the path is not UTF-8 and turns into the replacement character; the empty card version
  // becomes null.
  const JsonImage file{"x", "soon", false, "/tmp/\xff.img", 3, ""};
  EXPECT_EQ(JsonError({"update", "p", "image error", "", "bad", file}),
            "{\"command\": \"update\", \"port\": \"p\", \"result\": \"image error\", \"error\": \"bad\", "
            "\"image\": {\"version\": \"x\", \"build_time\": \"soon\", \"date\": null, \"built_in\": false, "
            "\"file\": \"/tmp/\xef\xbf\xbd.img\", \"lines\": 3, \"card_version\": null}}\n");
  // From an adapter with everything known down to a port with only its path. In the JSON an empty
  // description stays an empty string, but an empty by-id path, serial or driver becomes null.
  const std::vector<PortInfo> ports = {
      {"/dev/ttyUSB0", "FT232R \"USB\" UART", "/dev/serial/by-id/usb-FTDI_A1-if00-port0", "A1", "ftdi_sio"},
      {"/dev/ttyUSB1", "", "", "", "ch341"},
      {"/dev/ttyS0", "", "", "", ""}};
  EXPECT_EQ(JsonPorts(ports),
            "{\"command\": \"ports\",\n"
            " \"ports\": [\n"
            "  {\"path\": \"/dev/ttyUSB0\", \"description\": \"FT232R \\\"USB\\\" UART\", "
            "\"by_id\": \"/dev/serial/by-id/usb-FTDI_A1-if00-port0\", \"serial\": \"A1\", \"driver\": \"ftdi_sio\"},\n"
            "  {\"path\": \"/dev/ttyUSB1\", \"description\": \"\", \"by_id\": null, \"serial\": null, "
            "\"driver\": \"ch341\"},\n"
            "  {\"path\": \"/dev/ttyS0\", \"description\": \"\", \"by_id\": null, \"serial\": null, \"driver\": null}\n"
            " ]}\n");
  EXPECT_EQ(JsonPorts({}), "{\"command\": \"ports\",\n \"ports\": [\n ]}\n");
  // The same as text: what tells an adapter from another under its line.
  EXPECT_EQ(PortsText(ports),
            "/dev/ttyUSB0  FT232R \"USB\" UART\n"
            "    serial A1, driver ftdi_sio\n"
            "    /dev/serial/by-id/usb-FTDI_A1-if00-port0\n"
            "/dev/ttyUSB1\n"
            "    driver ch341\n"
            "/dev/ttyS0\n");
}

TEST(JsonReport, VersionsAsNumbersAndDatesAsIso8601BesideTheDisplayTexts) {
  // The first digit stands before the point and the other two behind it. A blank, a letter or a
  // zero byte in any place gives an empty text and not a partly right number.
  const std::pair<const char*, const char*> versions[] = {{"101", "1.01"}, {"210", "2.10"}, {"1 1", ""},
                                                          {"\0\0\0", ""}, {"9a9", ""}};
  for (const auto& [digits, shown] : versions) {
    TCard c;
    std::copy_n(digits, 3, c.VersionDigits);
    EXPECT_EQ(VersionNumber(c), shown) << digits;
  }
  // Day and month change places, which 12-05 to 05-12 shows. A date one character short, with a
  // letter among its digits or with points for dashes is refused as a whole.
  const std::pair<const char*, const char*> dates[] = {
      {"12-05-2009", "2009-05-12"}, {"01-12-2026", "2026-12-01"}, {"", ""}, {"12-05-200", ""}, {"1a-05-2009", ""},
      {"12.05.2009", ""}};
  for (const auto& [date, iso] : dates) EXPECT_EQ(IsoDay(date), iso) << date;
}

TEST(ProgressPrinter, TheLineOfACardItsRateAndTheTimeLeft) {
  struct Row {
    const char* name;
    uint8_t status;
    const char* stage;
    int32_t linesDone;
    size_t total;
    double seconds;
    // The rate counts only the lines written since this point: (150 - 50) / 10 s = 10.0 lines/s,
    // and the 850 lines left then take 85 s, shown as 1:25. Minutes are not carried over into
    // hours: 99990 lines at 1.0 a second are 1666:30. At 0.2 s the rate is still held at 0.0, and
    // so is the time left.
    int32_t linesAtStart;
    const char* line;
  } rows[] = {
      {"not programmed", kStepClearing, "Memory clearing", 0, 1000, 5, 0, "card 3: Memory clearing"},
      {"no rate in the first 0.2 s", kStepLineAcked, "Firmware updating", 4, 1000, 0.2, 0,
       "card 3: Firmware updating (4/1000 lines, 0.0 lines/s, 0:00 left)"},
      {"the rate since writing began", kStepLineAcked, "Firmware updating", 150, 1000, 10, 50,
       "card 3: Firmware updating (150/1000 lines, 10.0 lines/s, 1:25 left)"},
      {"over an hour left", kStepLine, "Firmware updating", 10, 100000, 10, 0,
       "card 3: Firmware updating (10/100000 lines, 1.0 lines/s, 1666:30 left)"},
      {"no image lines", kStepLineAcked, "Firmware updating", 0, 0, 10, 0, "card 3: Firmware updating"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TCard c = Ours(row.status);
    c.LinesDone = row.linesDone;
    EXPECT_EQ(ProgressLine(3, row.stage, c, row.total, row.seconds, row.linesAtStart), row.line);
  }
}

// Plain lines are printed when their key changes: a stage once, and its
// programming once every tenth of the lines, however often it is shown.
TEST(ProgressPrinter, PlainLinesChangeWithTheStageAndEveryTenthOfTheLines) {
  std::vector<std::string> printed;
  std::string last;
  // Stands in for the printer without a terminal: it works out the key on every call, but prints
  // only when the key differs from the one before.
  auto show = [&](uint8_t status, int32_t done) {
    TCard c = Ours(status);
    c.LinesDone = done;
    const std::string key = PlainLineKey(StageText(c, 200), done, 200);
    if (key != last) printed.push_back(StageText(c, 200));
    last = key;
  };
  show(kStepClearing, 0);
  show(kStepClearing, 0);
  show(kStepCleared, 0);
  // These 201 calls must leave 11 lines: the bare stage at 0 and one at every 20th line, from 10%
  // to 100%.
  for (int32_t done = 0; done <= 200; ++done) show(kStepLineAcked, done);
  show(kStepQuietNext, 200);
  const std::vector<std::string> expected = {
      "Memory clearing",       "Memory clearing completed", "Firmware updating",     "Firmware updating 10%",
      "Firmware updating 20%", "Firmware updating 30%",     "Firmware updating 40%", "Firmware updating 50%",
      "Firmware updating 60%", "Firmware updating 70%",     "Firmware updating 80%", "Firmware updating 90%",
      "Firmware updating 100%", "Updating completed"};
  EXPECT_EQ(printed, expected);
}

// --cards on the cards a search found: only those addresses ticked, a card
// of another type never, an address not found added as by hand.
TEST(CardChoice, TheCardsChosenByAddress) {
  using velt::testing::CardAt;
  struct Row {
    const char* name;
    std::vector<int> wanted;
    std::vector<int> ticked;
  } rows[] = {
      {"a found card", {2}, {2}},
      {"none", {}, {}},
      {"another type, a card in its boot loader, one not found", {4, 7, 6}, {6, 7}},
      {"twice", {1, 1}, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cards 1 and 2 are of the updatable type, 4 is of another type, 7 waits in its boot loader,
    // and nothing answers at 6.
    velt::testing::VirtualEngine e({CardAt(1), CardAt(2), CardAt(4, "type=v"), CardAt(7, "boot")});
    ASSERT_TRUE(e.Search());
    CardTable& cards = e.dm.Cards();
    // The search ticks card 1 by itself. Without this check the rows that expect it unticked, such
    // as "none", could pass without ChooseCards doing anything.
    ASSERT_EQ(cards.Card(1).Selected, 1);
    ChooseCards(cards, row.wanted);
    const TCards now = cards.Snapshot();
    std::vector<int> ticked;
    // The addresses are gathered in rising order, whatever order they were asked for: {4, 7, 6}
    // gives {6, 7}, with 4 dropped for its type and 6 added.
    for (int a = 0; a < kCardCount; ++a)
      if (now[static_cast<size_t>(a)].Present && now[static_cast<size_t>(a)].Selected) ticked.push_back(a);
    EXPECT_EQ(ticked, row.ticked);
    // Address 6 is on no card of this bus, so it may appear only where the row asked for it.
    EXPECT_EQ(now[6].Present, std::count(row.wanted.begin(), row.wanted.end(), 6) ? 1 : 0);
    if (now[6].Present) {
      EXPECT_EQ(now[6].VersionText, "Manual");
    }
  }
}

TEST(SearchProgress, ItsPassAndAddressInAFewPlainLines) {
  struct Row {
    EngineStep step;
    // The first two passes name the address; the third leaves it out although it is given one. The
    // search's end and steps outside a search have no line.
    int addr;
    const char* line;
  } rows[] = {
      {kStepSearchQuiet, 0, "search: waiting for a quiet bus"},
      {kStepSearchPass1, 5, "search: pass 1 of 3 (by type), address 5"},
      {kStepSearchPass2, 15, "search: pass 2 of 3 (by application), address 15"},
      {kStepSearchPass3, 7, "search: pass 3 of 3 (cards in their boot loader)"},
      {kStepSearchEnd, 0, ""},
      {kStepLine, 3, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(SearchLine(r.step, r.addr), r.line) << int(r.step);
  // A whole search, as the engine passes through it: a line when the pass
  // changes and every fourth address.
  std::set<std::string> keys;
  keys.insert(SearchLineKey(kStepSearchQuiet, 0));
  // The set drops repeated keys, so its size is the number of lines a search prints.
  for (EngineStep step : {kStepSearchPass1, kStepSearchPass2})
    for (int a = 0; a < kCardCount; ++a) keys.insert(SearchLineKey(step, a));
  for (int a = 0; a < kCardCount; ++a) keys.insert(SearchLineKey(kStepSearchPass3, a));
  // One line for the quiet bus, four for each of the first two passes and one for the whole third
  // pass, ten in all.
  EXPECT_EQ(keys.size(), 1u + 4 + 4 + 1);
}

// The command names every card the update left to do: the one in progress,
// those it never reached, those that failed before.
TEST(AbortedText, NamesTheCardInProgressAndTheCommandThatFinishesEveryCardLeft) {
  Options o;
  o.port = "/dev/ttyUSB0";
  const std::string hint = "\n(a card left without firmware answers in its boot loader, and the search finds it there)";
  struct Row {
    // -1 means that the stop fell between two cards. The hint about the boot loader is then left
    // out, since no card was left half written.
    int inProgress;
    // Includes the card in progress, so 3 stands among 1,3,5,7 in the command. An empty list gives
    // no command, as nothing is left to finish.
    std::vector<int> left;
    std::string text;
  } rows[] = {
      {3, {3},
       "aborted while card 3 was being updated; it may hold no firmware now. Finish the update with:\n"
       "  velt-flash update --port /dev/ttyUSB0 --cards 3" + hint},
      {3, {1, 3, 5, 7},
       "aborted while card 3 was being updated; it may hold no firmware now. Finish the update with:\n"
       "  velt-flash update --port /dev/ttyUSB0 --cards 1,3,5,7" + hint},
      {-1, {5, 7},
       "aborted between two cards; each card updated so far is complete. Finish the update with:\n"
       "  velt-flash update --port /dev/ttyUSB0 --cards 5,7"},
      {-1, {}, "aborted between two cards; each card updated so far is complete"},
  };
  for (const Row& r : rows) EXPECT_EQ(AbortedText(o, r.inProgress, r.left), r.text) << r.inProgress;
}

// Each word of the finish command as a POSIX shell reads it back.
TEST(FinishCommand, QuotesEachWordForAShellWhereNeeded) {
  // Inside single quotes a shell takes everything literally except the single quote itself, which
  // has to close the quotes, stand escaped and open them again: it's becomes 'it'\''s'. An empty
  // word needs its '' or it would vanish from the command, and ~ is quoted because the shell would
  // replace it with the home folder.
  const std::pair<std::string, std::string> words[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"new-1.02_a+b@c%d=e:f,g.img", "new-1.02_a+b@c%d=e:f,g.img"},
      {"", "''"},
      {"/tmp/my image.img", "'/tmp/my image.img'"},
      {"it's.img", R"('it'\''s.img')"},
      {"''", R"(''\'''\''')"},
      {R"(a$b`c\d"e*f;g)", R"('a$b`c\d"e*f;g')"},
      {"tab\there\nline", "'tab\there\nline'"},
      {"~/x", "'~/x'"},
  };
  for (const auto& [word, quoted] : words) EXPECT_EQ(ShellQuoted(word), quoted) << word;
}

// The command repeats what decides what goes on the wire: the port, the
// image as an absolute path (none for the built-in one), --yes or --no.
TEST(FinishCommand, RepeatsThePortTheImageAndTheAnswer) {
  Options o;
  o.port = "/dev/serial/by-id/usb-FTDI 232";
  EXPECT_EQ(FinishCommand(o, {3}), "velt-flash update --port '/dev/serial/by-id/usb-FTDI 232' --cards 3");
  o.image = "fw/it's new.img";
  o.answer = HeadlessHost::Answer::Yes;
  // A relative image is resolved against the current folder, so that the command still works from
  // another one. The expected text has to be built from the folder the test runs in.
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(FinishCommand(o, {1, 2}), "velt-flash update --port '/dev/serial/by-id/usb-FTDI 232' --image '" + cwd +
                                          R"(/fw/it'\''s new.img' --yes --cards 1,2)");
  o.port = "/dev/ttyUSB0";
  o.image = "/srv/fw.img";
  o.answer = HeadlessHost::Answer::No;
  // Address 0 is a card like the others and must not be taken for "none".
  EXPECT_EQ(FinishCommand(o, {0}), "velt-flash update --port /dev/ttyUSB0 --image /srv/fw.img --no --cards 0");
}

// Each word of the finish command as cmd.exe and then the program read it
// back (the run through cmd.exe itself is the Windows tests'): double
// quotes around anything not plain, no %NAME% left for cmd.exe to expand,
// the C runtime's backslash rules before a quote, no quote inside.
TEST(FinishCommand, QuotesEachWordForCmdWhereNeeded) {
  // A percent sign is put outside the quotes: %PATH% becomes ""%"PATH"%"", so that the name
  // between the signs has quotes in it and matches no variable. A backslash is doubled only where
  // a closing quote follows, as in "a\\"%"b", because it would otherwise escape that quote. Quotes
  // and line breaks cannot be carried over and become question marks.
  const std::pair<std::string, std::string> words[] = {
      {"COM5", "COM5"},
      {R"(\\.\COM12)", R"(\\.\COM12)"},
      {R"(C:\fw\new-1.02_a+b@c=e,g.img)", R"(C:\fw\new-1.02_a+b@c=e,g.img)"},
      {"", R"("")"},
      {R"(C:\VELT fw 1.02\new.img)", R"("C:\VELT fw 1.02\new.img")"},
      {"it's.img", R"("it's.img")"},
      {"a&b|c<d>e^f(g)h;i!j", R"("a&b|c<d>e^f(g)h;i!j")"},
      {"100%", R"("100"%"")"},
      {"%PATH%", R"(""%"PATH"%"")"},
      {R"(C:\a%b\)", R"("C:\a"%"b\\")"},
      {R"(a\%b)", R"("a\\"%"b")"},
      {R"(say "hi")", R"("say ?hi?")"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {"line\r\nbreak", R"("line??break")"},
  };
  for (const auto& [word, quoted] : words) EXPECT_EQ(CmdQuoted(word), quoted) << word;
  // The program's name ends at , ; = for cmd.exe: quoted then too.
  EXPECT_EQ(CmdQuoted(R"(C:\a,b\velt-flash.exe)", true), R"("C:\a,b\velt-flash.exe")");
  EXPECT_EQ(CmdQuoted(R"(C:\velt\velt-flash.exe)", true), R"(C:\velt\velt-flash.exe)");
}

// On Windows the command names the program by its full path, quoted as
// every other word for cmd.exe; elsewhere velt-flash as a shell finds it.
TEST(FinishCommand, TakesTheFormOfTheSystemItIsPrintedOn) {
  Options o;
  o.port = "COM8";
  o.image = "/srv/VELT fw 1.02 & 100%/new.img";
  o.answer = HeadlessHost::Answer::Yes;
  // The form is handed in, so the Windows command can be checked on a POSIX system. The image path
  // starts at the root, which keeps the current folder out of the expected text.
  const CommandForm windows{HostSystem::Windows, R"(C:\Program Files\VELT-1 Flash\velt-flash.exe)"};
  EXPECT_EQ(FinishCommand(o, {0, 3, 4}, windows),
            R"("C:\Program Files\VELT-1 Flash\velt-flash.exe" update --port COM8 --image "/srv/VELT fw 1.02 & 100"%"/new.img" --yes --cards 0,3,4)");
  EXPECT_EQ(FinishCommand(o, {0, 3, 4}, {HostSystem::Posix, "velt-flash"}),
            "velt-flash update --port COM8 --image '/srv/VELT fw 1.02 & 100%/new.img' --yes --cards 0,3,4");
  // This system's form: a POSIX shell's, the program found on PATH.
  EXPECT_EQ(ThisSystemsForm().System, HostSystem::Posix);
  EXPECT_EQ(ThisSystemsForm().Program, "velt-flash");
}

// Several buses finished by one command: each port once, the run's image
// and answer once, each bus's cards behind its port, quoted as one word.
TEST(FinishCommand, FinishesSeveralBusesAtOnce) {
  Options o;
  o.image = "/srv/fw 1.02.img";
  o.answer = HeadlessHost::Answer::Yes;
  // The first port's path has colons of its own. Its cards follow after one more colon, so the
  // last colon is the one that parts the two.
  const std::vector<BusToFinish> buses = {{"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0", {1, 2}},
                                          {"/dev/ttyUSB1", {0}}};
  EXPECT_EQ(FinishBusesCommand(o, buses, {HostSystem::Posix, "velt-flash"}),
            "velt-flash update --port /dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0 --port /dev/ttyUSB1 "
            "--image '/srv/fw 1.02.img' --yes --cards /dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0:1,2 "
            "--cards /dev/ttyUSB1:0");
  // With no image and the answer left at Ask, the command has neither --image nor --yes or --no,
  // and the question is asked again when it runs.
  o.image.clear();
  o.answer = HeadlessHost::Answer::Ask;
  EXPECT_EQ(FinishBusesCommand(o, {{"COM5", {3}}, {"COM12", {0, 15}}}, {HostSystem::Windows, R"(C:\velt\velt-flash.exe)"}),
            R"(C:\velt\velt-flash.exe update --port COM5 --port COM12 --cards COM5:3 --cards COM12:0,15)");
}

// A line rewritten in place stops one column short of the terminal's edge,
// whatever its width, and covers the longer line before it.
TEST(ProgressLine, FitsTheTerminalItIsRewrittenOn) {
  const std::string line = "card 3: Firmware updating 42% (17/40 lines, 9.5 lines/s, 0:02 left)";
  const int size = static_cast<int>(line.size());
  struct Row {
    std::string line;
    // One column is kept free: the 67 characters fit whole at 68 columns and lose one at 67. At 80
    // they are padded to 79, which wipes what a longer line left behind. A width of 1 still shows
    // one character, and 0 counts as 80.
    int columns;
    std::string shown;
  } rows[] = {
      {line, 80, "\r" + line + std::string(79 - line.size(), ' ')},
      {line, 0, "\r" + line + std::string(79 - line.size(), ' ')},  // unknown: 80
      {line, 40, "\r" + line.substr(0, 39)},
      {line, size + 1, "\r" + line},
      {line, size, "\r" + line.substr(0, line.size() - 1)},
      {line, 1, "\r" + line.substr(0, 1)},
      {"", 10, "\r" + std::string(9, ' ')},
      // A character of several bytes is one column and is never cut.
      {"Zustand: \u00e4\u00f6\u00fc\u2026", 12, "\rZustand: \u00e4\u00f6"},
      {"\u00e4\u00f6", 5, "\r\u00e4\u00f6  "},
  };
  for (const Row& r : rows) EXPECT_EQ(InPlaceLine(r.line, r.columns), r.shown) << r.columns << " " << r.line;
}

// Without a terminal the events question is not asked: the stop says that
// --yes and --no answer it.
TEST(RunAdvice, AStopAtStoredEventsNamesTheAnswers) {
  // The second argument of EventsStopText tells whether a terminal was missing. A user who was
  // asked and declined must not read that there was none, but is still told of --yes.
  for (bool inSearch : {true, false}) {
    SCOPED_TRACE(inSearch);
    const std::string untold = EventsStopText(inSearch, true);
    EXPECT_EQ(untold.rfind(inSearch ? "search stopped: " : "update stopped: ", 0), 0u) << untold;
    EXPECT_NE(untold.find("no terminal"), std::string::npos) << untold;
    EXPECT_NE(untold.find("--yes"), std::string::npos) << untold;
    EXPECT_NE(untold.find("--no"), std::string::npos) << untold;
    const std::string declined = EventsStopText(inSearch, false);
    EXPECT_NE(declined.find("--yes"), std::string::npos) << declined;
    EXPECT_EQ(declined.find("no terminal"), std::string::npos) << declined;
  }
}

// The help as each system has it: how its shell names the port's variable,
// and the exit codes of the stops it has.
TEST(FlashHelp, SpeaksOfTheSystemItRunsOn) {
  // The footer takes the system as an argument, so both texts are checked on whichever one the
  // tests run on.
  const std::string windows = FlashHelpFooter(HostSystem::Windows), posix = FlashHelpFooter(HostSystem::Posix);
  for (const char* said : {"%VELT_PORT%", "130 Ctrl-C", "149 Ctrl-Break, the console closed"})
    EXPECT_NE(windows.find(said), std::string::npos) << said << "\n" << windows;
  // These belong to a POSIX system alone. The bare numbers are searched for as well, so no other
  // figure in the Windows text may contain 143 or 129.
  for (const char* unsaid : {"$VELT_PORT", "SIGTERM", "SIGHUP", "143", "129", "128+N"})
    EXPECT_EQ(windows.find(unsaid), std::string::npos) << unsaid << "\n" << windows;
  for (const char* said : {"$VELT_PORT", "130 Ctrl-C", "143 SIGTERM", "129 SIGHUP"})
    EXPECT_NE(posix.find(said), std::string::npos) << said << "\n" << posix;
  for (const char* unsaid : {"%VELT_PORT%", "Ctrl-Break"})
    EXPECT_EQ(posix.find(unsaid), std::string::npos) << unsaid << "\n" << posix;
  // No line wider than a console's 80 columns.
  for (const std::string& text : {windows, posix}) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

// Every way a Windows console stops the program is a stop, named, with the
// exit code the help gives: Ctrl-C's 130, the others Ctrl-Break's 149.
TEST(StopSignal, EachConsoleEventIsAStopWithItsNameAndExitCode) {
  const std::pair<ConsoleEvent, std::pair<int, std::string>> events[] = {
      {ConsoleEvent::CtrlC, {130, "Ctrl-C"}},
      {ConsoleEvent::CtrlBreak, {149, "Ctrl-Break"}},
      {ConsoleEvent::Close, {149, "the console's close"}},
      {ConsoleEvent::Logoff, {149, "logoff"}},
      {ConsoleEvent::Shutdown, {149, "shutdown"}},
  };
  const std::string help = StopExitCodes(HostSystem::Windows);
  for (const auto& [event, expected] : events) {
    const ConsoleStop stop = ConsoleStopOf(event);
    // The exit code is 128 plus the signal number, so Ctrl-C's 130 stands for signal 2 and the 149
    // of the others for signal 21.
    EXPECT_EQ(128 + stop.Signal, expected.first) << expected.second;
    EXPECT_EQ(stop.Name, expected.second);
    EXPECT_NE(help.find(std::to_string(128 + stop.Signal)), std::string::npos) << help;
  }
}

TEST(LogFile, EachLineBehindItsTimeStamp) {
  using namespace std::chrono;
  // Stamps are in UTC with the milliseconds padded to three digits, so they all have the same
  // length and sort as text. The leap day and the last millisecond before midnight would show a
  // wrong carry.
  const std::pair<system_clock::time_point, const char*> stamps[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {sys_days(year(2026) / December / 17) + hours(7) + minutes(43) + seconds(36) + milliseconds(123),
       "2026-12-17T07:43:36.123Z"},
      {sys_days(year(2024) / February / 29) + hours(23) + minutes(59) + seconds(59) + milliseconds(999),
       "2024-02-29T23:59:59.999Z"},
  };
  for (const auto& [when, shown] : stamps) EXPECT_EQ(LogStamp(when), shown);

  // The process number keeps two test runs at the same time from writing to one file.
  const std::string path = "/tmp/velt-log-" + std::to_string(::getpid()) + ".txt";
  std::string why;
  {
    // The log lives only inside this block, so that the file is closed before it is read.
    LogFile log;
    ASSERT_TRUE(log.Open(path, why)) << why;
    log.Write("TX:00 52 4E 47 ");
    log.Write("second");
  }
  std::ifstream in(path);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  std::remove(path.c_str());
  // The time is the real clock's, so only its shape can be checked. The space at the end of the
  // pattern makes sure that the written line is not trimmed.
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z TX:00 52 4E 47 )"))) << first;
  EXPECT_TRUE(std::regex_match(second, std::regex(R"(\S+Z second)"))) << second;
  LogFile bad;
  EXPECT_FALSE(bad.Open("/nonexistent/dir/log.txt", why));
  // The reason is the system's own text without the path, so a caller that wants to name the file
  // has to add it.
  EXPECT_EQ(why, "No such file or directory");
}

// Each step a card can fail after has its next step, with the command that
// updates it again (the clearing's time-out is 120 s: shown here, not in
// real time against the simulator).
TEST(RunAdvice, EachFailureHasItsNextStepAndTheCommand) {
  const std::string cmd = "velt-flash update --port /dev/ttyUSB0 --image /x/new.img --yes --cards 5";
  struct Row {
    // The step at which the card failed; it decides what state the card is in, and so whether to
    // look at the wiring or to update it again.
    EngineStep step;
    const char* start;  // "" for none
  } rows[] = {
      {kStepIdentify, "check the port, the wiring"},
      {kStepClearing, "search again and update it again: "},
      {kStepCleared, "the card waits in its boot loader without firmware"},
      {kStepLine, "the card waits in its boot loader without firmware"},
      {kStepLineAcked, "the card waits in its boot loader, half written"},
      {kStepQuietNext, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.step));
    const std::string next = FailureNextStep(r.step, cmd);
    // A finished card has no next step, so the checks for the opening words and the command, which
    // an empty text would fail, are passed over.
    if (!*r.start) {
      EXPECT_EQ(next, "");
      continue;
    }
    EXPECT_EQ(next.rfind(r.start, 0), 0u) << next;
    EXPECT_NE(next.find(cmd), std::string::npos) << next;
  }
}
