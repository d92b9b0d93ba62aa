// Reading a card's version back after an update, in virtual time, against
// simulated cards: the answer is taken from the asked address only, and a
// card that does not answer gives nothing once the time is up.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

namespace {
std::optional<AppVersion> Parse(const std::string& Bytes, int Addr) {
  return FindVersionAnswer(reinterpret_cast<const uint8_t*>(Bytes.data()), static_cast<int>(Bytes.size()), Addr);
}
}  // namespace

TEST(ReadBack, TheAnswerOfTheAskedAddressOnly) {
  const std::optional<AppVersion> none;
  const AppVersion v102{"102", "16122026"};
  struct Row {
    const char* name;
    std::string bytes;
    int addr;
    std::optional<AppVersion> expected;
  } rows[] = {
      {"a whole answer", std::string("\x03wd10216122026\r"), 3, v102},
      {"after noise and a card message", std::string("\x7f\x05" "e\x03wd10216122026\r"), 3, v102},
      {"another address's answer", std::string("\x04wd10216122026\r"), 3, none},
      {"the date cut short", std::string("\x03wd1021612202"), 3, none},
      {"no digits where the version goes", std::string("\x03wdx0216122026\r"), 3, none},
      {"the second answer when the first is another card's",
       std::string("\x02wd10112052009\r\x03wd10216122026\r"), 3, v102},
      {"address 0", std::string("\x00wd30524122026\r", 15), 0, AppVersion{"305", "24122026"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Parse(r.bytes, r.addr), r.expected);
  }
}

TEST(ReadBack, AfterAnUpdateEachCardReportsWhatItsFlashNowHolds) {
  VirtualEngine e({CardAt(1, "version=101"), CardAt(2, "version=102,stale-version"), CardAt(5, "silent"),
                   CardAt(6, "version=210")},
                  12);
  ASSERT_TRUE(e.Search());
  e.probe.EditCard(6, [](TCard& c) { c.Selected = 0; });  // kept as it was
  ASSERT_TRUE(e.Update());
  const uint32_t before = e.clock.Ticks();
  EXPECT_EQ(e.dm.ReadAppVersion(1), (AppVersion{"305", "24122026"}));
  EXPECT_EQ(e.dm.ReadAppVersion(2), (AppVersion{"102", "12052009"})) << "its firmware did not take";
  EXPECT_EQ(e.dm.ReadAppVersion(6), (AppVersion{"210", "12052009"}));
  // Each read ends with the port closed and rested 500 ms.
  EXPECT_LT(e.clock.Ticks() - before, 3 * (500u + 100u)) << "each answered the first question";

  const uint32_t silentFrom = e.clock.Ticks();
  EXPECT_EQ(e.dm.ReadAppVersion(5, 2000), std::nullopt);
  EXPECT_GE(e.clock.Ticks() - silentFrom, 2000u + 500u);
  EXPECT_LT(e.clock.Ticks() - silentFrom, 2000u + 500u + 100u);
  EXPECT_EQ(e.dm.ReadAppVersion(9, 1000), std::nullopt) << "nobody there";
  EXPECT_FALSE(e.port.IsOpen()) << "the port is left closed";
}

TEST(ReadBack, ASilentCardIsAskedEvery300Ms) {
  VirtualEngine e({CardAt(5, "silent")});
  const uint32_t from = e.clock.Ticks();
  EXPECT_EQ(e.dm.ReadAppVersion(5, 1000), std::nullopt);
  const std::vector<int> polled = e.PolledAddresses("VRZ");
  EXPECT_EQ(polled, (std::vector<int>{5, 5, 5, 5}));
  for (const auto& f : e.port.Sent) {
    EXPECT_GE(f.At, from);
    EXPECT_EQ(f.Baud, 4800u) << "at the application's line settings";
  }
}

TEST(ReadBack, NothingForAnAddressOffTheBusOrAPortThatDoesNotOpen) {
  VirtualEngine e({CardAt(1)});
  EXPECT_EQ(e.dm.ReadAppVersion(16), std::nullopt);
  EXPECT_EQ(e.dm.ReadAppVersion(-1), std::nullopt);
  EXPECT_TRUE(e.port.Sent.empty());
  e.port.OpenWorks = false;
  EXPECT_EQ(e.dm.ReadAppVersion(1), std::nullopt);
  EXPECT_TRUE(e.port.Sent.empty());
}
