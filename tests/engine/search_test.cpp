// The search, in virtual time, against simulated cards.
#include <gtest/gtest.h>

#include <set>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

TEST(Search, FindsCardsOfEachKindWithTheirFields) {
  VirtualEngine e({CardAt(0, "events,version=101"), CardAt(1, "version=102"), CardAt(4, "type=v,version=210"),
                   CardAt(7, "boot")});
  ASSERT_TRUE(e.Search());
  const auto& c = e.dm.Cards;
  // Ours, version 1.01: ClearEvents, selected.
  EXPECT_EQ(c[0].Present, 1);
  EXPECT_EQ(c[0].Kind, 1);
  EXPECT_EQ(c[0].Selected, 1);
  EXPECT_EQ(c[0].VersionText, "v 1.01");
  EXPECT_EQ(c[0].VersionNumber, 101);
  EXPECT_EQ(c[0].ClearEvents, 1);
  EXPECT_EQ(c[0].AppDate, "12-05-2009");
  EXPECT_EQ(c[1].ClearEvents, 0);
  EXPECT_EQ(c[1].Selected, 1);
  // Another type: kind 2, never selected, though it answers pass 2.
  EXPECT_EQ(c[4].Kind, 2);
  EXPECT_EQ(c[4].Selected, 0);
  EXPECT_EQ(c[4].VersionText, "v 2.10");
  // Stuck in its boot loader: found by pass 3 and sent one "10" frame at 57600.
  EXPECT_EQ(c[7].Present, 1);
  EXPECT_EQ(c[7].VersionText, "---");
  EXPECT_EQ(c[7].ClearEvents, 1);
  EXPECT_EQ(c[7].Kind, 0);
  EXPECT_EQ(c[7].Selected, 0);
  int boot = 0;
  for (const auto& f : e.port.Sent)
    if (f.Baud == 57600) {
      ++boot;
      EXPECT_TRUE(f.TwoStop);
      EXPECT_EQ(f.Bytes.substr(0, 3), std::string("\xEE\xEE\x07", 3));
    }
  EXPECT_EQ(boot, 1);
  EXPECT_FALSE(e.port.Card(3).InBoot()) << "the rescued card runs its application again";
  for (int a : {2, 3, 5, 15}) EXPECT_EQ(c[static_cast<size_t>(a)].Present, 0) << a;
  // Pass 3 polls only absent addresses, three times each, and skips the
  // rescued card for its remaining ticks.
  const auto ise = e.PolledAddresses("ISE");
  EXPECT_EQ(std::count(ise.begin(), ise.end(), 2), 3);
  EXPECT_EQ(std::count(ise.begin(), ise.end(), 0), 0);
  EXPECT_EQ(std::count(ise.begin(), ise.end(), 7), 1);
  EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{8, 10, 12}));
  EXPECT_EQ(e.dm.SearchProgress, 30);
  EXPECT_TRUE(e.dm.StopFlag);
}

TEST(Search, PassOnePollsUpToTheAddressAfterTheLastAnswer) {
  struct Case {
    std::vector<int> cards;
    int lastPolled;
  } cases[] = {{{0, 14}, 15}, {{13}, 14}, {{14, 15}, 16}};
  for (const Case& k : cases) {
    std::vector<sim::CardConfig> cards;
    for (int a : k.cards) cards.push_back(CardAt(a));
    VirtualEngine e(cards);
    ASSERT_TRUE(e.Search());
    // Pass 1 polls end where pass 2 polls begin (VRZ).
    const auto rng = e.PolledAddresses("RNG");
    std::set<int> polled(rng.begin(), rng.end());
    EXPECT_EQ(*polled.rbegin(), k.lastPolled);
    EXPECT_EQ(polled.size(), static_cast<size_t>(k.lastPolled + 1));
    for (int a : k.cards) EXPECT_EQ(e.dm.Cards[static_cast<size_t>(a)].Present, 1);
  }
}

TEST(Search, ACardMessageIsAcknowledgedOnceAndThePassGoesOnPolling) {
  // Card 2 reports stored events while pass 1 polls address 3. The message is
  // acknowledged in place of one poll; the cards after it are still found.
  VirtualEngine e({CardAt(2), CardAt(5), CardAt(9), CardAt(12)});
  auto bus = e.clock.OnAdvance;
  bool sent = false;
  e.clock.OnAdvance = [&] {
    if (!sent && e.dm.GetStep() == 9 && e.dm.CurAddr == 3) {
      sent = true;
      e.port.Inject(std::string("\x02" "d", 2));
    }
    bus();
  };
  ASSERT_TRUE(e.Search());
  ASSERT_TRUE(sent);
  for (int a : {2, 5, 9, 12}) EXPECT_EQ(e.dm.Cards[static_cast<size_t>(a)].Present, 1) << a;
  const auto rng = e.PolledAddresses("RNG");
  for (int a = 0; a <= 13; ++a) EXPECT_NE(std::count(rng.begin(), rng.end(), a), 0) << a;
  int acks = 0;
  for (const auto& f : e.port.Sent) acks += f.Bytes == std::string("\x02!", 2);
  EXPECT_EQ(acks, 1);
}

TEST(Search, AnswersThatCannotBeTakenAreDropped) {
  VirtualEngine e({});
  e.dm.SetAppLine();
  e.port.Open();
  e.dm.SetStep(9);
  e.dm.CurAddr = 3;
  e.port.Inject("ti101");  // no address in front
  e.clock.Sleep(1);
  e.dm.SearchByType();
  EXPECT_EQ(e.dm.RxLen, 0);
  EXPECT_EQ(e.dm.Cards[3].Present, 0);
  e.port.Inject("\x13ti101");  // an address above 15
  e.clock.Sleep(1);
  e.dm.SearchByType();
  EXPECT_EQ(e.dm.Cards[3].Present, 0);
  EXPECT_EQ(e.dm.CurAddr, 3);
}
