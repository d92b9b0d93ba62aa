// The search, in virtual time, against simulated cards.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

TEST(Search, FindsCardsOfEachKindWithTheirFields) {
  VirtualEngine e({CardAt(0, "events,version=101"), CardAt(1, "version=102"), CardAt(4, "type=v,version=210"),
                   CardAt(7, "boot")});
  ASSERT_TRUE(e.Search());
  const TCards c = e.dm.Cards().Snapshot();
  // Ours, version 1.01: ClearEvents, selected.
  EXPECT_EQ(c[0].Present, 1);
  EXPECT_EQ(c[0].Kind, CardKind::Ours);
  EXPECT_EQ(c[0].Selected, 1);
  EXPECT_EQ(c[0].VersionText, "v 1.01");
  EXPECT_EQ(c[0].VersionNumber, 101);
  EXPECT_EQ(c[0].ClearEvents, 1);
  EXPECT_EQ(c[0].AppDate, "12-05-2009");
  EXPECT_EQ(c[1].ClearEvents, 0);
  EXPECT_EQ(c[1].Selected, 1);
  // Another type: kind 2, never selected, though it answers pass 2.
  EXPECT_EQ(c[4].Kind, CardKind::Other);
  EXPECT_EQ(c[4].Selected, 0);
  EXPECT_EQ(c[4].VersionText, "v 2.10");
  // Stuck in its boot loader: found by pass 3 and sent one "10" frame at 57600.
  EXPECT_EQ(c[7].Present, 1);
  EXPECT_EQ(c[7].VersionText, "---");
  EXPECT_EQ(c[7].ClearEvents, 1);
  EXPECT_EQ(c[7].Kind, CardKind::None);
  EXPECT_EQ(c[7].Selected, 0);
  int boot = 0;
  for (const auto& f : e.port.Sent)
    if (f.Baud == 57600) {
      ++boot;
      EXPECT_TRUE(f.TwoStop);
      EXPECT_EQ(f.Bytes.substr(0, 3), std::string("\xEE\xEE\x07", 3));
    }
  EXPECT_EQ(boot, 1);
  EXPECT_TRUE(e.port.Card(3).InBoot()) << "without firmware it has no application to start";
  for (int a : {2, 3, 5, 15}) EXPECT_EQ(c[static_cast<size_t>(a)].Present, 0) << a;
  // Pass 3 polls only absent addresses, three times each, and skips the
  // rescued card for its remaining ticks.
  const auto ise = e.PolledAddresses("ISE");
  EXPECT_EQ(std::count(ise.begin(), ise.end(), 2), 3);
  EXPECT_EQ(std::count(ise.begin(), ise.end(), 0), 0);
  EXPECT_EQ(std::count(ise.begin(), ise.end(), 7), 1);
  EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{8, 10, 12}));
  EXPECT_EQ(e.dm.Progress().SearchProgress, 30);
  EXPECT_TRUE(e.probe.StopFlag());
}

TEST(Search, PassThreeFindsCardsInTheirBootLoaderAtTheFirstAndTheLastAddress) {
  VirtualEngine e({CardAt(0, "boot"), CardAt(15, "boot")});
  ASSERT_TRUE(e.Search());
  for (size_t a : {0u, 15u}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(e.dm.Cards().Card(a).Present, 1);
    EXPECT_EQ(e.dm.Cards().Card(a).VersionText, "---");
  }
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
    for (int a : k.cards) EXPECT_EQ(e.dm.Cards().Card(static_cast<size_t>(a)).Present, 1);
  }
}

TEST(Search, ACardMessageIsAcknowledgedOnceAndThePassGoesOnPolling) {
  // Card 2 reports stored events while pass 1 polls address 3. The message is
  // acknowledged in place of one poll; the cards after it are still found.
  VirtualEngine e({CardAt(2), CardAt(5), CardAt(9), CardAt(12)});
  auto bus = e.clock.OnAdvance;
  bool sent = false;
  e.clock.OnAdvance = [&] {
    if (!sent && e.dm.Progress().Step == 9 && e.dm.Progress().CurAddr == 3) {
      sent = true;
      e.port.Inject(std::string("\x02" "d", 2));
    }
    bus();
  };
  ASSERT_TRUE(e.Search());
  ASSERT_TRUE(sent);
  for (int a : {2, 5, 9, 12}) EXPECT_EQ(e.dm.Cards().Card(static_cast<size_t>(a)).Present, 1) << a;
  const auto rng = e.PolledAddresses("RNG");
  for (int a = 0; a <= 13; ++a) EXPECT_NE(std::count(rng.begin(), rng.end(), a), 0) << a;
  int acks = 0;
  for (const auto& f : e.port.Sent) acks += f.Bytes == std::string("\x02!", 2);
  EXPECT_EQ(acks, 1);
}

TEST(Search, ALateSecondAnswerOfTheAddressBeforeDoesNotSkipTheCurrentOne) {
  // Card 1 answered its first poll late, so it was polled twice; the answer
  // to the second comes while the pass polls address 2. It is kept, and
  // address 2 keeps its slot: its card is found with all its fields. In the
  // last row the current card's answer comes in the same bytes, behind the
  // late one (card 2 is not on the bus: only those bytes can find it).
  const std::string late1("\x01" "ti101", 6), late2("\x01" "wd10112052009", 14);
  struct Case {
    const char* name;
    EngineStep pass;
    const char* poll;
    std::string bytes;
    std::vector<int> cards;
  } cases[] = {{"pass 1", kStepSearchPass1, "RNG", late1, {1, 2, 3}},
               {"pass 2", kStepSearchPass2, "VRZ", late2, {1, 2, 3}},
               {"pass 2, with the current answer behind", kStepSearchPass2, "VRZ",
                late2 + std::string("\x02" "wd10112052009", 14), {1, 3}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<sim::CardConfig> cards;
    for (int a : k.cards) cards.push_back(CardAt(a));
    VirtualEngine e(cards);
    auto bus = e.clock.OnAdvance;
    bool sent = false;
    e.clock.OnAdvance = [&] {
      if (!sent && e.dm.Progress().Step == k.pass && e.dm.Progress().CurAddr == 2) {
        sent = true;
        e.port.Inject(k.bytes);
      }
      bus();
    };
    ASSERT_TRUE(e.Search());
    ASSERT_TRUE(sent);
    const auto polled = e.PolledAddresses(k.poll);
    const TCards c = e.dm.Cards().Snapshot();
    for (int a : k.cards) {
      EXPECT_NE(std::count(polled.begin(), polled.end(), a), 0) << a;
      EXPECT_EQ(c[static_cast<size_t>(a)].Kind, CardKind::Ours) << a;
      EXPECT_EQ(c[static_cast<size_t>(a)].AppDate, "12-05-2009") << a;
      EXPECT_EQ(c[static_cast<size_t>(a)].Selected, 1) << a;
    }
    EXPECT_EQ(c[2].Present, 1);
    EXPECT_EQ(c[2].AppDate, "12-05-2009");
  }
}

TEST(Search, AnswersThatCannotBeTakenAreDropped) {
  VirtualEngine e({});
  e.probe.SetAppLine();
  e.port.Open();
  e.probe.SetStep(9);
  e.probe.CurAddr() = 3;
  e.port.Inject("ti101");  // no address in front
  e.clock.Sleep(1);
  e.probe.SearchByType();
  EXPECT_EQ(e.probe.RxLen(), 0);
  EXPECT_EQ(e.dm.Cards().Card(3).Present, 0);
  e.port.Inject("\x13ti101");  // an address above 15
  e.clock.Sleep(1);
  e.probe.SearchByType();
  EXPECT_EQ(e.dm.Cards().Card(3).Present, 0);
  EXPECT_EQ(e.dm.Progress().CurAddr, 3);
}

TEST(Search, EachSearchStartsFromAnEmptyTable) {
  // Two searches in a row; between them a card leaves the bus and one is
  // added by hand: the second search knows only what answers it.
  VirtualEngine e({CardAt(1, "version=101"), CardAt(2, "type=v")});
  ASSERT_TRUE(e.Search());
  ASSERT_EQ(e.dm.Cards().Card(1).Present, 1);
  ASSERT_EQ(e.dm.Cards().Card(2).Present, 1);
  e.port.Unplugged.insert(0);
  ASSERT_TRUE(e.dm.Cards().AddByHand(9));
  ASSERT_TRUE(e.Search());
  for (size_t a : {1u, 9u}) {
    const TCard c = e.dm.Cards().Card(a);
    EXPECT_EQ(c.Present, 0) << a;
    EXPECT_EQ(c.Selected, 0) << a;
    EXPECT_EQ(c.Kind, CardKind::None) << a;
    EXPECT_EQ(c.ClearEvents, 0) << a;
    EXPECT_EQ(c.VersionNumber, 0) << a;
    EXPECT_EQ(c.VersionText, "") << a;
    EXPECT_EQ(c.AppDate, "") << a;
  }
  EXPECT_EQ(e.dm.Cards().Card(2).Present, 1);
  EXPECT_EQ(e.dm.Cards().Card(2).Kind, CardKind::Other);
}

TEST(Search, PassTwoAndThreeAnswersAsTheyAreTaken) {
  struct Row {
    const char* card;
    bool iseInPass3;  // an "ise" from the card arrives during pass 3
    CardKind kind;
    uint8_t selected, clearEvents;
    int versionNumber;
    const char* versionText;
    const char* date;
  };
  const Row rows[] = {
      {"version=100", false, CardKind::Ours, 1, 1, 100, "v 1.00", "12-05-2009"},
      {"version=103", false, CardKind::Ours, 1, 0, 103, "v 1.03", "12-05-2009"},
      // A version that is not three digits: pass 2 drops the answer.
      {"version=1x1", false, CardKind::Ours, 0, 0, 0, "v 1.x1", ""},
      {"version=1 1", false, CardKind::Ours, 0, 0, 0, "v 1. 1", ""},
      // Pass 3 rescues a card of ours and selects it; never one of another type.
      {"version=1x1", true, CardKind::Ours, 1, 1, 0, "---", ""},
      {"type=v,version=1x1", true, CardKind::Other, 0, 1, 0, "---", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.card) + (row.iseInPass3 ? " ise" : ""));
    VirtualEngine e({CardAt(4, row.card)});
    auto bus = e.clock.OnAdvance;
    bool injected = false;
    e.clock.OnAdvance = [&] {
      if (row.iseInPass3 && !injected && e.dm.Progress().Step == 11) {
        injected = true;
        e.port.Inject("\x04ise");
      }
      bus();
    };
    ASSERT_TRUE(e.Search());
    EXPECT_EQ(injected, row.iseInPass3);
    const TCard c = e.dm.Cards().Card(4);
    EXPECT_EQ(c.Present, 1);
    EXPECT_EQ(c.Kind, row.kind);
    EXPECT_EQ(c.Selected, row.selected);
    EXPECT_EQ(c.ClearEvents, row.clearEvents);
    EXPECT_EQ(c.VersionNumber, row.versionNumber);
    EXPECT_EQ(c.VersionText, row.versionText);
    EXPECT_EQ(c.AppDate, row.date);
  }
}

TEST(Search, PassesOneAndTwoPollEachAddress500MsApart) {
  // 200 ms of pause after a poll, then a 300 ms slot; an address that does
  // not answer times out after 1000 ms: its polls at 300 and 800 ms, those of
  // the first address of a pass at 0, 500 and 1000 ms.
  VirtualEngine e({CardAt(6)});
  ASSERT_TRUE(e.Search());
  for (const char* cmd : {"RNG", "VRZ"}) {
    SCOPED_TRACE(cmd);
    std::map<int, std::vector<uint32_t>> at;
    for (const auto& f : e.port.Sent)
      if (f.Bytes.size() == 4 && f.Bytes.substr(1) == cmd) at[f.Bytes[0]].push_back(f.At);
    for (int a = 0; a <= 14; ++a) {
      SCOPED_TRACE(a);
      const auto& t = at[a];
      if (a == 6) {
        EXPECT_EQ(t.size(), 1u) << "answered at once";
        continue;
      }
      ASSERT_EQ(t.size(), a == 0 ? 3u : 2u);
      for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_GE(t[i] - t[i - 1], 500u);
        EXPECT_LE(t[i] - t[i - 1], 520u);
      }
      if (a > 0 && a != 7) {
        // The previous address timed out one cycle after its last pause;
        // this one gets its first poll 300 ms later.
        EXPECT_GE(t[0] - at[a - 1].back(), 520u);
        EXPECT_LE(t[0] - at[a - 1].back(), 540u);
      }
    }
  }
}
