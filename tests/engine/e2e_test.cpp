// The engine end to end: the real serial port on a pseudo-terminal, the
// simulated bus at its other end, the worker on its own thread. The engine's
// clock runs five times as fast; the bus is in its fast mode.
#include <gtest/gtest.h>

#include "cli/headless_host.h"
#include "engine/data_mod.h"
#include "serial/comm64.h"
#include "support/engine_probe.h"
#include "sim/bus.h"
#include "support/scaled_clock.h"
#include "support/small_image.h"

using namespace velt;
using namespace velt::testing;

namespace {

// The hook is a plain function pointer, so the lambdas passed here cannot capture anything.
sim::CardConfig Card(int addr, void (*more)(sim::CardConfig&) = nullptr) {
  sim::CardConfig c;
  c.Address = addr;
  if (more) more(c);
  return c;
}

// One bus, port and engine per test. A test has to check started before it runs a process, since
// the constructor only records whether the bus came up.
struct EndToEnd {
  EndToEnd(std::vector<sim::CardConfig> cards, int lines)
      : bus({true, "", {1, 20, 0, 3000}}, std::move(cards)), image(MakeSmallImage(lines)) {
    std::string err;
    started = bus.Start(err);
    host.SetEngine(&dm);
    // No operator is there to answer the question about removing events, so the yes is set
    // beforehand.
    host.EventsAnswer = HeadlessHost::Answer::Yes;
  }
  // The worker uses the members of this struct, so its thread has to be gone before they are
  // destroyed. The UI queue is served during the wait, which lasts at most ten seconds.
  ~EndToEnd() {
    dm.Shutdown();
    comm.Close();
    ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 10000);
  }
  // Runs the process to its end, serving the UI thread; false on time-out.
  bool Run(uint8_t mode, uint32_t timeoutMs = 60000, std::function<void()> during = nullptr) {
    // Every mode but kModeUpdate starts a search. A start that is refused also returns false,
    // without any waiting.
    if (!(mode == kModeUpdate ? dm.StartUpdate(bus.SlavePath(), image.Image) : dm.StartSearch(bus.SlavePath()))) return false;
    return ui.PumpUntil(
        [&] {
          // The hook runs before the busy check on each turn, so it also gets a look at the turn
          // on which the process ends.
          if (during) during();
          return !dm.Busy();
        },
        timeoutMs);
  }
  void Select(int a) { TickAsOurs(dm, a); }
  bool FlashHoldsImage(const sim::BusReport& r, int addr) {
    for (const auto& c : r.Cards)
      if (c.Config.Address == addr) return SameBytes(c.FlashSegments, image.Data.Segments());
    // An address that is not on the bus counts as not holding the image.
    return false;
  }

  // The order of these members matters: the engine is built from references to the clock, port, UI
  // queue and host, so it is declared after them and destroyed before them.
  ScaledClock clock{5};
  sim::BusSimulator bus;
  QueueUiThread ui;
  TComm64 comm{ui};
  SmallImage image;
  HeadlessHost host;
  TDataMod dm{comm, ui, host, clock};
  bool started = false;
};

}  // namespace

TEST(EndToEnd, SearchOfABusWithEveryKindOfCard) {
  EndToEnd e({Card(0, [](sim::CardConfig& c) { c.Events = 'e'; }), Card(2, [](sim::CardConfig& c) { c.Version = "102"; }),
              Card(4, [](sim::CardConfig& c) { c.Type = "v"; }),
              Card(7, [](sim::CardConfig& c) { c.StartInBoot = true; })},
             4);
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.Run(8));
  const TCards c = e.dm.Cards().Snapshot();
  EXPECT_EQ(c[0].Kind, CardKind::Ours);
  EXPECT_EQ(c[0].Selected, 1);
  EXPECT_EQ(c[0].ClearEvents, 1);
  EXPECT_EQ(c[0].VersionText, "v 1.01");
  EXPECT_EQ(c[2].VersionText, "v 1.02");
  EXPECT_EQ(c[2].ClearEvents, 0);
  EXPECT_EQ(c[4].Kind, CardKind::Other);
  EXPECT_EQ(c[4].Selected, 0);
  EXPECT_EQ(c[7].VersionText, "---");
  // A card found in its boot loader gets its events marked for removal, although it was configured
  // with none; card 2, which answered with its version, does not.
  EXPECT_EQ(c[7].ClearEvents, 1);
  for (int a : {1, 3, 5, 6, 8}) EXPECT_EQ(c[static_cast<size_t>(a)].Present, 0);
  const auto report = e.bus.Report();
  EXPECT_EQ(report.NoiseFrames, 0) << report.Json();
  // The report lists cards in the order they were configured, while the engine's table goes by
  // address. They agree here only for address 0.
  EXPECT_EQ(report.Cards[0].Commands.at("ack"), 1);
  EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{8, 10, 12}));
}

TEST(EndToEnd, UpdateWritesEveryGoodCardAndMarksTheFailedOne) {
  EndToEnd e({Card(1, [](sim::CardConfig& c) { c.Events = 'e'; c.Version = "100"; }),
              Card(2, [](sim::CardConfig& c) { c.Fault.BootVersion = 8; }),
              Card(3, [](sim::CardConfig& c) { c.Fault.DropAckOnce = 2; })},
             10);
  ASSERT_TRUE(e.started);
  for (int a : {1, 2, 3}) e.Select(a);
  // No search runs in this test, so the mark that a search would set for card 1's stored events is
  // put in by hand.
  EngineProbe(e.dm).EditCard(1, [&](TCard& c) { c.ClearEvents = 1; });
  ASSERT_TRUE(e.Run(14));
  // 36 is the last wait, where a card that was written ends; 2 marks a failed one. Card 3 gets to
  // 36 although one acknowledgement was lost.
  EXPECT_EQ(e.dm.Cards().Card(1).Status, 36);
  EXPECT_EQ(e.dm.Cards().Card(2).Status, 2);
  EXPECT_EQ(e.dm.Cards().Card(3).Status, 36);
  const auto r = e.bus.Report();
  EXPECT_TRUE(e.FlashHoldsImage(r, 1)) << r.Json();
  EXPECT_TRUE(e.FlashHoldsImage(r, 3)) << r.Json();
  EXPECT_EQ(r.Cards[0].Events, 0) << "events removed after the operator's yes";
  // It was configured as 100, so the new digits show that the update changed what the card
  // reports.
  EXPECT_EQ(r.Cards[0].Version, "305");
  // Ten lines in the image and one repeat after the dropped acknowledgement make 11.
  EXPECT_EQ(r.Cards[2].Commands.at("line"), 11) << "one line sent twice";
  EXPECT_EQ(r.Cards[1].Commands.count("01"), 0u) << "a wrong boot loader is not cleared";
  EXPECT_EQ(r.NoiseFrames, 0) << r.Json();
  for (const auto& c : r.Cards) EXPECT_TRUE(c.Faults.empty()) << r.Json();
  EXPECT_EQ(e.host.EndMessage(), "Updating completed with errorrs!");
  EXPECT_FALSE(e.comm.IsOpen()) << "the engine closes the port at the end";
}

TEST(EndToEnd, AbortDuringProgrammingStopsAtOnce) {
  // With 400 lines, the stop at the twentieth falls well inside card 1's programming.
  EndToEnd e({Card(1), Card(2)}, 400);
  ASSERT_TRUE(e.started);
  e.Select(1);
  e.Select(2);
  bool aborted = false;
  size_t statesAtAbort = 0;
  auto linesDone = [&] { return e.dm.Cards().Card(1).LinesDone; };
  ASSERT_TRUE(e.Run(14, 60000, [&] {
    // The hook keeps running until the engine is idle, so the flag makes the stop happen once.
    // Without it the count of states would be taken again after the Abort, and the check below
    // would prove nothing.
    if (!aborted && linesDone() >= 20) {
      aborted = true;
      // Counted before the stop, so that a state reported by the stop itself would show up too.
      statesAtAbort = e.host.States().size();
      EngineProbe(e.dm).breakProc();  // the Abort button's stop path
      e.comm.Close();
    }
  }));
  // Run also succeeds if the process ends by itself, so this makes sure the stop really took
  // place.
  ASSERT_TRUE(aborted);
  EXPECT_EQ(e.host.States().size(), statesAtAbort) << "no state is reported after the Abort";
  const auto r = e.bus.Report();
  // Only an upper bound: the worker and the bus run on while the hook acts, so the exact line it
  // stops at varies.
  EXPECT_LT(r.Cards[0].LinesWritten, 400);
  EXPECT_EQ(r.Cards[1].Commands.count("ISE"), 0u) << "the next card is not started";
}

// The simulator's pseudo-terminal closes after card 1's third line, as the
// device of an adapter pulled out goes: the port sees its line hang up, and
// the update ends at once with card 1 failed and named; card 2 is never
// begun.
TEST(EndToEnd, AnAdapterPulledOutMidUpdateEndsItWithTheCardInProgressFailed) {
  EndToEnd e({Card(1, [](sim::CardConfig& c) { c.Fault.PullCableAfter = 3; }), Card(2)}, 10);
  ASSERT_TRUE(e.started);
  e.Select(1);
  e.Select(2);
  ASSERT_TRUE(e.Run(14, 60000));
  EXPECT_TRUE(e.comm.DeviceGone());
  EXPECT_EQ(e.dm.LastProcess().Ending, ProcessEnd::Disconnected);
  // This is the card's address, not its place in the report.
  EXPECT_EQ(e.dm.LastProcess().DisconnectedCard, 1);
  EXPECT_EQ(e.dm.Cards().Card(1).Status, 2);
  // 0 is the status of a card the update never reached, as opposed to 2 for the one that was in
  // progress.
  EXPECT_EQ(e.dm.Cards().Card(2).Status, 0);
  EXPECT_EQ(e.host.States().back(), 37);
  const auto r = e.bus.Report();
  EXPECT_TRUE(r.CablePulled);
  EXPECT_EQ(r.Cards[1].Commands.count("ISE"), 0u) << "card 2 is not begun";
}
