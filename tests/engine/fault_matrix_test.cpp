// Every fault the simulated cards can show, one card at a time, with a good
// card after it: the faulty card ends either with the image in its flash and
// reported updated, or reported failed; never reported updated with other
// contents. The good card is still updated, and the process ends.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

namespace {

enum class Outcome { Updated, Failed, WaitsForAbort };

struct Row {
  const char* fault;
  void (*apply)(sim::CardConfig&);
  Outcome outcome;
  bool nextCardUpdated;
};

const Row kRows[] = {
    {"silent", [](sim::CardConfig& c) { c.Fault.Silent = true; }, Outcome::Failed, true},
    {"no answer to 00", [](sim::CardConfig& c) { c.Fault.NoAnswer.insert(0x00); }, Outcome::Failed, true},
    {"no answer to 01", [](sim::CardConfig& c) { c.Fault.NoAnswer.insert(0x01); }, Outcome::Failed, true},
    {"no answer to 12", [](sim::CardConfig& c) { c.Fault.NoAnswer.insert(0x12); }, Outcome::Failed, true},
    {"no answer to 10", [](sim::CardConfig& c) { c.Fault.NoAnswer.insert(0x10); }, Outcome::Updated, true},
    {"boot loader version 8", [](sim::CardConfig& c) { c.Fault.BootVersion = 8; }, Outcome::Failed, true},
    {"erase never completes", [](sim::CardConfig& c) { c.Fault.EraseNever = true; }, Outcome::Failed, true},
    {"ack of line 2 lost once", [](sim::CardConfig& c) { c.Fault.DropAckOnce = 2; }, Outcome::Updated, true},
    {"ack of line 2 always lost", [](sim::CardConfig& c) { c.Fault.DropAckAlways = 2; }, Outcome::Failed, true},
    {"ack of the last line always lost", [](sim::CardConfig& c) { c.Fault.DropAckAlways = 8; }, Outcome::Failed, true},
    {"garbage on the bus", [](sim::CardConfig& c) { c.Fault.Garbage = true; }, Outcome::Updated, true},
    {"answers with address above 15", [](sim::CardConfig& c) { c.Fault.HighAddress = true; }, Outcome::Updated, true},
    {"chatty card messages", [](sim::CardConfig& c) { c.Fault.Chatty = true; }, Outcome::WaitsForAbort, false},
    {"cable pulled after line 3", [](sim::CardConfig& c) { c.Fault.PullCableAfter = 3; }, Outcome::Failed, false},
};

}  // namespace

TEST(FaultMatrix, EveryFaultEndsUpdatedWithTheImageOrFailed) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.fault);
    sim::CardConfig faulty = CardAt(1);
    row.apply(faulty);
    VirtualEngine e({faulty, CardAt(2)}, 8);
    e.Select(1);
    e.Select(2);
    // The process runs in virtual time; a process that would wait for ever
    // is aborted by the operator after ten virtual minutes.
    auto bus = e.clock.OnAdvance;
    const uint32_t start = e.clock.Ticks();
    bool aborted = false;
    e.clock.OnAdvance = [&] {
      bus();
      if (!aborted && e.clock.Ticks() - start > 600000) {
        aborted = true;
        e.probe.breakProc();
      }
    };
    ASSERT_TRUE(e.Update());
    EXPECT_EQ(aborted, row.outcome == Outcome::WaitsForAbort);

    for (int a : {1, 2}) {
      const TCard c = e.dm.Cards().Card(static_cast<size_t>(a));
      const bool imageInFlash = SameBytes(e.port.Card(static_cast<size_t>(a - 1)).Memory().Segments(),
                                          e.image.Data.Segments());
      if (c.Status == 36) {
        EXPECT_TRUE(imageInFlash) << "card " << a << " reported updated with other contents";
      }
    }
    const uint8_t first = e.dm.Cards().Card(1).Status;
    switch (row.outcome) {
      case Outcome::Updated:
        EXPECT_EQ(first, 36);
        break;
      case Outcome::Failed:
        EXPECT_EQ(first, 2);
        break;
      case Outcome::WaitsForAbort:
        EXPECT_NE(first, 2);
        EXPECT_NE(first, 36);
        break;
    }
    EXPECT_EQ(e.dm.Cards().Card(2).Status == 36, row.nextCardUpdated);
    if (row.outcome != Outcome::WaitsForAbort) {
      EXPECT_EQ(e.host.States().back(), 37);
    }
  }
}
