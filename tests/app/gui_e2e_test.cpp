// The window end to end: a search and an update against the simulated bus.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "app/window_fixture.h"
#include "history/history_file.h"
#include "sim/bus.h"
#include "tools/sha256.h"
#include "support/scaled_clock.h"
#include "support/small_image.h"

using namespace velt;
using namespace velt::testing;

TEST(WindowEndToEnd, SearchAndUpdateAgainstTheSimulatedBus) {
  // A small image file (P=), a bus of two of our cards and one without
  // firmware, the engine's clock five times as fast as real time.
  const SmallImage image = MakeSmallImage(12);
  ByteString bytes;
  std::string why;
  ASSERT_TRUE(BuildImage(image.Data, {"3.05", 1798070400, 32, 77}, bytes, why));
  const std::string file = "/tmp/velt-gui-" + std::to_string(::getpid()) + ".img";
  std::ofstream(file, std::ios::binary) << bytes;

  sim::CardConfig base;
  base.Address = 0;
  base.Events = 'e';
  base.Version = "101";
  sim::CardConfig expansion;
  expansion.Address = 1;
  expansion.Version = "102";
  sim::CardConfig empty;
  empty.Address = 3;
  empty.StartInBoot = true;
  sim::BusSimulator bus({true, "", {1, 20, 0, 600}}, {base, expansion, empty});  // a message within the first quiet wait
  ASSERT_TRUE(bus.Start(why));

  // The update is recorded in a history file of the test's own.
  const std::string history = "/tmp/velt-gui-history-" + std::to_string(::getpid()) + ".jsonl";
  std::remove(history.c_str());
  ::setenv("VELT_HISTORY", history.c_str(), 1);

  ScaledClock clock(5);
  Window w({"P=" + file, "C=" + bus.SlavePath()}, clock);
  std::remove(file.c_str());
  ASSERT_TRUE(w.loaded);
  w.boxes.answer = true;  // yes to the events question
  w.form.show();
  ASSERT_TRUE(Window::Until([&] { return w.window.Model().State() == 4; }, 2000));
  EXPECT_EQ(w.window.Model().PortName(), bus.SlavePath()) << "preselected from C=";
  // The trial opening runs on the engine's worker and says how it went.
  ASSERT_TRUE(Window::Until(
      [&] { return w.log.Lines().contains(QString::fromStdString("Opened COM " + bus.SlavePath())); }, 5000));
  EXPECT_TRUE(w.window.Model().PortOk());

  w.window.ButSzukajClick();
  ASSERT_TRUE(Window::Until([&] { return w.boxes.messages.size() >= 2; }, 30000))
      << "the search hint; state " << int(w.window.Model().State()) << "; messages "
      << w.boxes.messages.join(" | ").toStdString() << "; log " << w.log.Lines().mid(0, 30).join(" | ").toStdString();
  EXPECT_EQ(w.window.Model().State(), 12);
  EXPECT_TRUE(w.boxes.messages.last().startsWith("If the base card"));
  EXPECT_EQ(w.RowAddress(1), 0);
  EXPECT_EQ(w.RowAddress(2), 1);
  EXPECT_EQ(w.RowAddress(3), 3);
  EXPECT_EQ(w.window.Cell(3, 3, w.window.Snapshot()).Text, "No firmware");
  EXPECT_TRUE(bus.Report().Cards.at(2).InBoot) << "the search's reset leaves a card without firmware in its boot loader";
  if (qEnvironmentVariableIsSet("VELT_SCREENSHOTS"))
    w.form.grab().save(qEnvironmentVariable("VELT_SCREENSHOTS") + "/after-search.png");

  bool shot = false;
  w.window.ButProgClick();
  ASSERT_TRUE(Window::Until(
      [&] {
        if (!shot && w.Card(1).LinesDone >= 5 && qEnvironmentVariableIsSet("VELT_SCREENSHOTS")) {
          shot = true;
          w.form.grab().save(qEnvironmentVariable("VELT_SCREENSHOTS") + "/during-update.png");
        }
        return w.boxes.messages.size() >= 3;
      },
      30000));
  EXPECT_TRUE(w.boxes.messages.last().startsWith("Updating completed successfully.")) << w.boxes.messages.last().toStdString();
  EXPECT_EQ(w.window.Model().State(), 37);
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(0), "Updating completed");
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(1), "Updating completed");
  // Each card written is asked for its version on the engine's worker after
  // the end: its version cell shows the image's as the answer comes (the
  // search showed 1.01 and 1.02).
  ASSERT_TRUE(Window::Until([&] { return !w.window.Engine().Busy(); }, 30000)) << "the read-back";
  QCoreApplication::processEvents();
  for (int row : {1, 2})
    EXPECT_EQ(w.window.Cell(2, row, w.window.Snapshot()).Text, "v 3.05 24-12-2026") << "row " << row;
  const auto report = bus.Report();
  for (size_t i : {0u, 1u}) EXPECT_TRUE(SameBytes(report.Cards[i].FlashSegments, image.Data.Segments())) << report.Json();
  EXPECT_TRUE(report.Cards[2].InBoot) << "not ticked: it waits in its boot loader still";
  // One record of the update, written once the versions were read back:
  // the image by its SHA-256, each ticked card's version before and after;
  // the log says where.
  const history::HistoryRead read = history::ReadHistory(history);
  std::remove(history.c_str());
  EXPECT_TRUE(read.Warnings.empty());
  ASSERT_EQ(read.Records.size(), 1u);
  const history::Record& record = read.Records[0];
  EXPECT_EQ(record.Program, "FlashVelt1PE");
  EXPECT_EQ(record.Ending, "completed");
  EXPECT_EQ(record.Image.Sha256, Sha256Hex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
  ASSERT_EQ(record.Cards.size(), 2u);
  const char* before[] = {"1.01", "1.02"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(record.Cards[i].Address, static_cast<int>(i));
    EXPECT_EQ(record.Cards[i].VersionBefore, before[i]);
    EXPECT_EQ(record.Cards[i].VersionAfter, "3.05");
    EXPECT_EQ(record.Cards[i].Result, "updated");
    EXPECT_EQ(record.Cards[i].LinesWritten, 12);
  }
  EXPECT_TRUE(w.log.Lines().contains(QString::fromStdString("The update is recorded in " + history)))
      << w.log.Lines().join(" | ").toStdString();
  // The events question: asked in the search, and at most once per process.
  EXPECT_GE(w.boxes.questions.size(), 1);
  EXPECT_LE(w.boxes.questions.size(), 2);
}

TEST(WindowEndToEnd, AfterAnUpdateOnlyTheCardsItLeftUpdatedAreAskedTheirVersion) {
  // Four of our cards ticked by hand (no search: every version question the
  // cards hear is the read-back's): 1 is written; 2's boot loader tells
  // another version, and it fails untouched; the operator aborts while 6's
  // memory is cleared; 7 is never reached. The engine's clock runs five
  // times as fast as real time.
  const SmallImage image = MakeSmallImage(12);
  ByteString bytes;
  std::string why;
  ASSERT_TRUE(BuildImage(image.Data, {"3.05", 1798070400, 32, 77}, bytes, why));
  const std::string file = "/tmp/velt-gui-readback-" + std::to_string(::getpid()) + ".img";
  std::ofstream(file, std::ios::binary) << bytes;
  std::vector<sim::CardConfig> cards(4);
  for (size_t i = 0; i < cards.size(); ++i) cards[i].Address = std::array{1, 2, 6, 7}[i];
  cards[1].Fault.BootVersion = 8;
  cards[2].Fault.EraseNever = true;
  sim::BusSimulator bus({true, "", {1, 20, 0, 600}}, cards);
  ASSERT_TRUE(bus.Start(why)) << why;

  ScaledClock clock(5);
  Window w({"P=" + file, "C=" + bus.SlavePath()}, clock);
  std::remove(file.c_str());
  ASSERT_TRUE(w.loaded);
  w.form.show();
  ASSERT_TRUE(Window::Until([&] { return w.window.Model().State() == 4 && !w.window.Engine().Busy(); }, 5000));
  for (int a : {1, 2, 6, 7}) {
    TickAsOurs(w.window.Engine(), a);
    w.Card(a).VersionText = "v 1.01";
  }
  w.window.ListFoundCards();
  w.boxes.answer = true;  // "Terminate updating?"
  w.window.ButProgClick();
  ASSERT_EQ(w.window.Model().State(), kModeUpdate);
  ASSERT_TRUE(Window::Until(
      [&] { return w.window.Engine().Progress().CurAddr == 6 && w.window.Engine().Progress().Step == kStepClearing; }, 30000))
      << "state " << int(w.window.Model().State());
  w.window.ButStopClick();
  ASSERT_EQ(w.window.Model().State(), 1);
  ASSERT_TRUE(Window::Until([&] { return !w.window.Engine().Busy(); }, 30000)) << "the read-back";
  QCoreApplication::processEvents();

  const struct {
    int addr;
    CardResult outcome;
    int asked;  // version questions the card heard
  } rows[] = {{1, CardResult::Updated, 1},
              {2, CardResult::Failed, 0},
              {6, CardResult::NoFirmware, 0},
              {7, CardResult::NotStarted, 0}};
  const auto report = bus.Report();
  ASSERT_EQ(report.Cards.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].addr);
    EXPECT_EQ(w.window.Model().Grid().Outcome(rows[i].addr), rows[i].outcome);
    const auto& heard = report.Cards[i].Commands;
    EXPECT_EQ(heard.count("VRZ") ? heard.at("VRZ") : 0, rows[i].asked) << report.Json();
  }
  // The written card's version cell shows its answer; the others keep theirs.
  EXPECT_EQ(w.window.Cell(2, 1, w.window.Snapshot()).Text, "v 3.05 24-12-2026");
  for (int row : {2, 3, 4}) EXPECT_EQ(w.window.Cell(2, row, w.window.Snapshot()).Text, "v 1.01 ") << row;
  ASSERT_TRUE(Window::Until([&] { return !w.boxes.messages.empty(); }, 5000));
  EXPECT_EQ(w.boxes.messages.last(),
            "Updating stopped before its end.\rCard 6 holds no firmware now: update it again.");
}

TEST(WindowEndToEnd, AnAbortInTheSearchsThirdPassFreesTheWindowAtOnce) {
  // One card, the engine's clock five times as fast as real time. Abort in
  // pass 3 (whose own loop once ran on to its end, up to 24 s): the click
  // returns at once, the engine's worker ends within a second (its pass at
  // the next poll, then the port's rest), and a new search starts and runs.
  // (That the click itself neither closes nor rests the port is the
  // engine's test: here the rest would take only 100 ms of real time.)
  sim::CardConfig card;
  card.Address = 1;
  sim::BusSimulator bus({true, "", {1, 20, 0, 600}}, {card});
  std::string why;
  ASSERT_TRUE(bus.Start(why)) << why;
  ScaledClock clock(5);
  Window w({"C=" + bus.SlavePath()}, clock);
  ASSERT_TRUE(w.loaded);
  w.form.show();
  ASSERT_TRUE(Window::Until([&] { return w.window.Model().State() == 4 && !w.window.Engine().Busy(); }, 5000));
  w.window.ButSzukajClick();
  ASSERT_EQ(w.window.Model().State(), kModeSearch);
  ASSERT_TRUE(Window::Until([&] { return w.window.Engine().Progress().Step == kStepSearchPass3; }, 60000));
  w.window.ButStopClick();
  EXPECT_EQ(w.window.Model().State(), 1);
  ASSERT_TRUE(Window::Until([&] { return !w.window.Engine().Busy(); }, 1000)) << "the search's worker still runs";
  w.window.ButSzukajClick();
  EXPECT_EQ(w.window.Model().State(), kModeSearch);
  ASSERT_TRUE(Window::Until([&] { return w.window.Engine().Progress().Step == kStepSearchPass1; }, 10000));
  const auto log = w.log.Lines();
  EXPECT_FALSE(log.contains("kon szukajPoBoot()")) << "pass 3 ran to its end";
}
