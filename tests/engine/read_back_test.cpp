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

TEST(ReadBack, AnAnswerThatComesAfterTheQuestionIsAskedAgainStillCounts) {
  // A busy machine: every answer comes 300 ms late, and the engine is put
  // aside for 200 ms at each look at the clock, so each answer has come by
  // the time the question is asked again, before it has been looked at.
  VirtualEngine e({CardAt(1, "version=102")});
  e.port.ReplyLateMs = [](const std::string& Frame) { return Frame == std::string("\x01VRZ", 4) ? 300u : 0u; };
  bool busy = true;
  e.clock.OnRead = [&] {
    if (busy) e.clock.Sleep(200);
  };
  EXPECT_EQ(e.probe.ReadAppVersion(1), (AppVersion{"102", "12052009"}));
  busy = false;
}

TEST(ReadBack, AfterAnUpdateEachCardReportsWhatItsFlashNowHolds) {
  VirtualEngine e({CardAt(1, "version=101"), CardAt(2, "version=102,stale-version"), CardAt(5, "silent"),
                   CardAt(6, "version=210")},
                  12);
  ASSERT_TRUE(e.Search());
  e.probe.EditCard(6, [](TCard& c) { c.Selected = 0; });  // kept as it was
  ASSERT_TRUE(e.Update());
  const uint32_t before = e.clock.Ticks();
  EXPECT_EQ(e.probe.ReadAppVersion(1), (AppVersion{"305", "24122026"}));
  EXPECT_EQ(e.probe.ReadAppVersion(2), (AppVersion{"102", "12052009"})) << "its firmware did not take";
  EXPECT_EQ(e.probe.ReadAppVersion(6), (AppVersion{"210", "12052009"}));
  // Each read ends with the port closed and rested.
  EXPECT_LT(e.clock.Ticks() - before, 3 * (kPortRestMs + 100u)) << "each answered the first question";

  const uint32_t silentFrom = e.clock.Ticks();
  EXPECT_EQ(e.probe.ReadAppVersion(5, 2000), std::nullopt);
  EXPECT_GE(e.clock.Ticks() - silentFrom, 2000u + kPortRestMs);
  EXPECT_LT(e.clock.Ticks() - silentFrom, 2000u + kPortRestMs + 100u);
  EXPECT_EQ(e.probe.ReadAppVersion(9, 1000), std::nullopt) << "nobody there";
  EXPECT_FALSE(e.port.IsOpen()) << "the port is left closed";
}

TEST(ReadBack, ASilentCardIsAskedEvery300Ms) {
  VirtualEngine e({CardAt(5, "silent")});
  const uint32_t from = e.clock.Ticks();
  EXPECT_EQ(e.probe.ReadAppVersion(5, 1000), std::nullopt);
  const std::vector<int> polled = e.PolledAddresses("VRZ");
  EXPECT_EQ(polled, (std::vector<int>{5, 5, 5, 5}));
  for (const auto& f : e.port.Sent) {
    EXPECT_GE(f.At, from);
    EXPECT_EQ(f.Baud, 4800u) << "at the application's line settings";
  }
}

TEST(ReadBack, NothingForAnAddressOffTheBusOrAPortThatDoesNotOpen) {
  VirtualEngine e({CardAt(1)});
  EXPECT_EQ(e.probe.ReadAppVersion(16), std::nullopt);
  EXPECT_EQ(e.probe.ReadAppVersion(-1), std::nullopt);
  EXPECT_TRUE(e.port.Sent.empty());
  e.port.OpenWorks = false;
  EXPECT_EQ(e.probe.ReadAppVersion(1), std::nullopt);
  EXPECT_TRUE(e.port.Sent.empty());
}

namespace {
using Answers = std::vector<std::pair<int, std::optional<AppVersion>>>;
}  // namespace

TEST(ReadBack, AnUpdatesLastPartAsksTheCardsItLeftUpdatedWhenTheFrontEndWantsThem) {
  // The worker tells the front end how the update ended once it has reported
  // its end (37), then asks the cards it left updated: here cards 1 and 2
  // (written; card 2's firmware reports its old version), not 5 (failed)
  // nor 6 (not ticked). Each answer reaches the front end as it comes. A
  // front end that does not want them has none asked.
  struct Row {
    const char* name;
    bool wanted;
    Answers expected;
  } rows[] = {
      {"wanted", true, {{1, AppVersion{"305", "24122026"}}, {2, AppVersion{"102", "12052009"}}}},
      {"not wanted", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualEngine e({CardAt(1, "version=101"), CardAt(2, "version=102,stale-version"), CardAt(5, "boot-version=8"),
                     CardAt(6, "version=210")},
                    12);
    ASSERT_TRUE(e.Search());
    e.probe.EditCard(6, [](TCard& c) { c.Selected = 0; });
    std::vector<uint8_t> statesWhenTold;
    std::vector<UpdateEnd> told;
    e.host.OnUpdateEnded = [&](const UpdateEnd& end) {
      told.push_back(end);
      statesWhenTold = e.host.States();
      return row.wanted;
    };
    Answers answers;
    e.host.OnVersionRead = [&](int a, const std::optional<AppVersion>& v) { answers.emplace_back(a, v); };
    const size_t searchPolls = e.PolledAddresses("VRZ").size();
    ASSERT_TRUE(e.Update());
    ASSERT_EQ(told.size(), 1u);
    ASSERT_FALSE(statesWhenTold.empty());
    EXPECT_EQ(statesWhenTold.back(), kStepUpdateEnd);
    EXPECT_EQ(static_cast<int>(told[0].How), static_cast<int>(ProcessEnd::Completed));
    EXPECT_EQ(told[0].ReadBack, (1u << 1) | (1u << 2));
    EXPECT_EQ(told[0].Outcomes, e.dm.LastProcess().Outcomes) << "as the engine tells them afterwards";
    EXPECT_EQ(answers, row.expected);
    EXPECT_EQ(e.PolledAddresses("VRZ").size() > searchPolls, row.wanted);
    EXPECT_FALSE(e.port.IsOpen()) << "the port is left closed";
  }
}

TEST(ReadBack, OnlyTheCardsTheUpdateLeftUpdatedAreAsked) {
  // Ticked by hand (no search: every version question is the read-back's):
  // 1 and 4 written; 2 fails on its boot loader's version, its firmware
  // untouched; 3 fails on its second line, left without firmware; 5 is
  // written but never answers its reset (it stays in its boot loader); the
  // operator aborts while 6's memory is cleared; 7 is never reached; 8 is
  // present but not ticked.
  VirtualEngine e({CardAt(1), CardAt(2, "boot-version=8"), CardAt(3, "drop-ack-always=2"), CardAt(4),
                   CardAt(5, "no-answer=10"), CardAt(6, "erase-never"), CardAt(7), CardAt(8)},
                  12);
  for (int a : {1, 2, 3, 4, 5, 6, 7, 8}) e.Select(a);
  e.probe.EditCard(8, [](TCard& c) { c.Selected = 0; });
  auto bus = e.clock.OnAdvance;
  bool aborted = false;
  e.clock.OnAdvance = [&] {
    bus();
    if (!aborted && e.dm.Progress().CurAddr == 6 && e.dm.Progress().Step == kStepClearing) {
      aborted = true;
      e.dm.Abort();
    }
  };
  std::optional<UpdateEnd> told;
  e.host.OnUpdateEnded = [&](const UpdateEnd& end) {
    told = end;
    return true;
  };
  Answers answers;
  e.host.OnVersionRead = [&](int a, const std::optional<AppVersion>& v) { answers.emplace_back(a, v); };
  e.Update();
  ASSERT_TRUE(aborted);
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(static_cast<int>(told->How), static_cast<int>(ProcessEnd::Interrupted));
  const CardResult expected[kCardCount] = {
      CardResult::NotTicked,  CardResult::Updated,    CardResult::Failed,    CardResult::NoFirmware,
      CardResult::Updated,    CardResult::RestartUnconfirmed, CardResult::NoFirmware, CardResult::NotStarted,
      CardResult::NotTicked,  CardResult::NotTicked,  CardResult::NotTicked, CardResult::NotTicked,
      CardResult::NotTicked,  CardResult::NotTicked,  CardResult::NotTicked, CardResult::NotTicked};
  for (int a = 0; a < kCardCount; ++a)
    EXPECT_EQ(static_cast<int>(told->Outcomes[static_cast<size_t>(a)].Result), static_cast<int>(expected[a])) << a;
  EXPECT_TRUE(e.port.Card(4).InBoot()) << "card 5 never left its boot loader";
  // Each card written answers the first question; no other card is asked.
  EXPECT_EQ(e.PolledAddresses("VRZ"), (std::vector<int>{1, 4}));
  EXPECT_EQ(answers, (Answers{{1, AppVersion{"305", "24122026"}}, {4, AppVersion{"305", "24122026"}}}));
}

TEST(ReadBack, AfterAnAbortTheCardsWrittenSoFarAreAskedAndASecondAbortEndsTheReadBackAtItsNextPoll) {
  // Cards 1 to 4 ticked; the operator aborts while card 4's memory is
  // cleared. Cards 1 to 3, written, are asked: 1 answers; 2 never hears the
  // question (lost on the wire), and a second Abort while it is asked ends
  // the read-back at its next poll: card 2 is
  // not reported, card 3 never asked, and the worker has closed and rested
  // the port half a second later.
  VirtualEngine e({CardAt(1, "version=101"), CardAt(2, "version=101"), CardAt(3), CardAt(4)}, 12);
  ASSERT_TRUE(e.Search());
  e.port.LostOnTheWire = [](const std::string& Frame) { return Frame == std::string("\x02VRZ", 4); };
  bool firstAbort = false, secondAbort = false;
  uint32_t secondAt = 0;
  const size_t searchPolls = e.PolledAddresses("VRZ").size();
  auto readBackPolls = [&] {
    std::vector<int> p = e.PolledAddresses("VRZ");
    return std::vector<int>(p.begin() + static_cast<std::ptrdiff_t>(searchPolls), p.end());
  };
  auto bus = e.clock.OnAdvance;
  e.clock.OnAdvance = [&] {
    bus();
    if (!firstAbort && e.dm.Progress().CurAddr == 4 && e.dm.Progress().Step == kStepClearing) {
      firstAbort = true;
      e.dm.Abort();
    }
    if (firstAbort && !secondAbort && !readBackPolls().empty() && readBackPolls().back() == 2) {
      secondAbort = true;
      secondAt = e.clock.Ticks();
      e.dm.Abort();
    }
  };
  int told = 0;
  e.host.OnUpdateEnded = [&](const UpdateEnd& end) {
    ++told;
    EXPECT_EQ(end.ReadBack, (1u << 1) | (1u << 2) | (1u << 3)) << "the cards written so far";
    return true;
  };
  Answers answers;
  e.host.OnVersionRead = [&](int a, const std::optional<AppVersion>& v) { answers.emplace_back(a, v); };
  e.Update();
  ASSERT_TRUE(firstAbort);
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(secondAbort);
  EXPECT_EQ(answers, (Answers{{1, AppVersion{"305", "24122026"}}}));
  const std::vector<int> polled = readBackPolls();
  EXPECT_EQ(polled.front(), 1);
  EXPECT_EQ(std::count(polled.begin(), polled.end(), 3), 0) << "card 3 was asked after the Abort";
  EXPECT_LE(e.clock.Ticks() - secondAt, kLookPauseMs + kPortRestMs + 5);
  EXPECT_GE(e.clock.Ticks() - secondAt, kPortRestMs);
  EXPECT_FALSE(e.port.IsOpen());
}
