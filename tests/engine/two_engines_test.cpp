// Two engines in one process, each on its own thread with its own bus, port,
// UI queue, clock and image: nothing of one reaches the other (no state
// outside the engine object).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

namespace {

struct BusRun {
  std::vector<sim::CardConfig> cards;
  int lines;
  const char* firmware;  // the version the image's identity block gives
  // What came of it, read on the bus's own thread.
  bool searched = false, updated = false;
  std::vector<bool> flashIsImage;
  std::vector<std::string> versions;
  std::vector<std::string> log;
  std::vector<int> ticked;
};

void RunBus(BusRun& R) {
  const SmallImage image = MakeSmallImage(R.lines, R.firmware);
  VirtualEngine e(R.cards, R.lines);
  R.searched = e.Search();
  for (int a = 0; a < kCardCount; ++a)
    if (e.dm.Cards().Card(a).Selected) R.ticked.push_back(a);
  R.updated = e.dm.StartUpdate(kBusDevice, image.Image, true);
  for (size_t i = 0; i < R.cards.size(); ++i) {
    R.flashIsImage.push_back(SameBytes(e.port.Card(i).Memory().Segments(), image.Data.Segments()));
    R.versions.push_back(e.port.Card(i).Version());
  }
  R.log = e.host.Log();
}

}  // namespace

TEST(TwoEngines, EachBusGetsItsOwnImageAndKeepsItsOwnLog) {
  BusRun a{{CardAt(1, "version=101"), CardAt(4, "version=101")}, 12, "305"};
  BusRun b{{CardAt(2, "version=101")}, 10, "306"};
  std::thread ta([&] { RunBus(a); }), tb([&] { RunBus(b); });
  ta.join();
  tb.join();
  for (BusRun* r : {&a, &b}) {
    SCOPED_TRACE(r->firmware);
    EXPECT_TRUE(r->searched);
    EXPECT_TRUE(r->updated);
    for (size_t i = 0; i < r->cards.size(); ++i) {
      EXPECT_TRUE(r->flashIsImage[i]) << "card " << r->cards[i].Address << " holds another bus's image";
      EXPECT_EQ(r->versions[i], r->firmware);
    }
  }
  EXPECT_EQ(a.ticked, (std::vector<int>{1, 4}));
  EXPECT_EQ(b.ticked, (std::vector<int>{2}));
  // Each log holds the answers of its own cards only: bus A never heard
  // card 2, bus B never cards 1 and 4 ("ise", their boot loader taking over).
  auto polled = [](const std::vector<std::string>& log, int addr) {
    const std::string ise = "RX:0" + std::to_string(addr) + " 69 73 65";
    for (const std::string& l : log)
      if (l.find(ise) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(polled(a.log, 1));
  EXPECT_TRUE(polled(a.log, 4));
  EXPECT_FALSE(polled(a.log, 2));
  EXPECT_TRUE(polled(b.log, 2));
  EXPECT_FALSE(polled(b.log, 1));
  EXPECT_FALSE(polled(b.log, 4));
}
