// The update, in virtual time, against simulated cards.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

TEST(Update, TwoCardsEndWithTheImageInTheirFlash) {
  VirtualEngine e({CardAt(1, "events,version=101"), CardAt(2, "version=102")}, 12);
  ASSERT_TRUE(e.Search());
  ASSERT_TRUE(e.Update());
  const size_t n = e.image.Lines.size();
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameBytes(e.port.Card(i).Memory().Segments(), e.image.Data.Segments()));
    EXPECT_EQ(e.port.Card(i).Version(), "305");
    EXPECT_EQ(e.port.Card(i).Date(), "24122026");
    EXPECT_FALSE(e.port.Card(i).InBoot());
    EXPECT_EQ(e.dm.Cards[i + 1].Status, 36);
    EXPECT_EQ(e.dm.Cards[i + 1].LinesDone, static_cast<int32_t>(n - 1));
  }
  EXPECT_EQ(e.port.Card(0).Events(), 0) << "card 1 (v1.01) had its events removed";
  EXPECT_EQ(e.port.Card(0).Commands().at("CLS"), 1);
  EXPECT_EQ(e.port.Card(1).Commands().count("CLS"), 0u);
  EXPECT_EQ(e.Count(28), 1) << "step 28 is shown once per process";
  EXPECT_EQ(e.Count(29), static_cast<int>(2 * (n - 1)));
  EXPECT_EQ(e.Count(34), 1);
  EXPECT_EQ(e.host.States().back(), 37);
  EXPECT_EQ(e.host.EndMessage(), "Updating completed successfully.");
}

TEST(Update, AFailedCardIsMarkedAndTheNextOneStillUpdated) {
  VirtualEngine e({CardAt(1, "silent"), CardAt(2, "boot-version=8"), CardAt(3, "no-answer=12"),
                   CardAt(4, "drop-ack-always=3"), CardAt(5, "erase-never"), CardAt(6, "boot-version=0x89"),
                   CardAt(8, "drop-ack-once=2")},
                  6);
  for (int a = 1; a <= 8; ++a) e.Select(a);
  ASSERT_TRUE(e.Update());
  const int expected[] = {0, 2, 2, 2, 2, 2, 36, 2, 36};  // address 7: no card
  for (int a = 1; a <= 8; ++a) EXPECT_EQ(e.dm.Cards[static_cast<size_t>(a)].Status, expected[a]) << a;
  EXPECT_EQ(e.dm.Cards[4].LinesDone, 2) << "failed at its third line";
  EXPECT_TRUE(SameBytes(e.port.Card(5).Memory().Segments(), e.image.Data.Segments()));
  EXPECT_TRUE(SameBytes(e.port.Card(6).Memory().Segments(), e.image.Data.Segments()));
  EXPECT_EQ(e.port.Card(6).Commands().at("line"), 7) << "line 2 sent twice: its ack was lost once";
  EXPECT_EQ(e.host.EndMessage(), "Updating completed with errorrs!");
}

TEST(Update, ALostAcknowledgementBringsTheSameLineAgainAfterASecond) {
  VirtualEngine e({CardAt(1, "drop-ack-once=3")}, 5);
  e.Select(1);
  ASSERT_TRUE(e.Update());
  std::vector<SentFrame> lines;
  for (const auto& f : e.port.Sent)
    if (f.Bytes.size() > 6 && static_cast<uint8_t>(f.Bytes[0]) == 0xEE) lines.push_back(f);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2].Bytes, lines[3].Bytes);
  EXPECT_GE(lines[3].At - lines[2].At, 1000u);
  EXPECT_LE(lines[3].At - lines[2].At, 1004u);
  EXPECT_EQ(e.dm.Cards[1].Status, 36);
}

TEST(Update, EdgeCasesOfTheLineCount) {
  for (int lines : {0, 1}) {
    SCOPED_TRACE(lines);
    VirtualEngine e({CardAt(1)}, lines);
    ASSERT_EQ(e.image.Lines.size(), static_cast<size_t>(lines));
    e.Select(1);
    ASSERT_TRUE(e.Update());
    EXPECT_EQ(e.dm.Cards[1].Status, 36);
    EXPECT_EQ(e.dm.Cards[1].LinesDone, 0);
    EXPECT_EQ(e.port.Card(0).Commands().count("line") ? e.port.Card(0).Commands().at("line") : 0, lines);
  }
}

TEST(Update, NoToTheEventsQuestionEndsTheProcessWithoutRemovingThem) {
  VirtualEngine e({CardAt(1, "events,version=101"), CardAt(2)}, 4);
  e.Select(1);
  e.Select(2);
  e.dm.Cards[1].ClearEvents = 1;
  e.host.EventsAnswer = HeadlessHost::Answer::No;
  ASSERT_TRUE(e.Update());
  EXPECT_TRUE(e.host.EventsDeclined());
  EXPECT_TRUE(e.dm.AbortRequested);
  EXPECT_EQ(e.port.Card(0).Events(), 'e');
  EXPECT_EQ(e.port.Card(0).Commands().count("CLS"), 0u);
  EXPECT_EQ(e.port.Card(1).Commands().count("ISE"), 0u) << "the next card is not touched";
  const auto s = e.host.States();
  EXPECT_EQ(std::count(s.begin(), s.end(), 37), 0);
}

TEST(Update, NothingSelectedRunsStraightToTheEnd) {
  VirtualEngine e({CardAt(1)});
  ASSERT_TRUE(e.Update());
  EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{14, 37}));
  EXPECT_TRUE(e.port.Sent.empty());
}

TEST(Update, APortThatDoesNotOpenStartsNothing) {
  VirtualEngine e({CardAt(0)});
  e.port.OpenWorks = false;
  e.dm.CurAddr = 4;
  EXPECT_FALSE(e.dm.startProc(14, true));
  EXPECT_EQ(e.host.Log().back(), "startProc()->not Comm.Open(): Start process");
  EXPECT_EQ(e.dm.Cards[4].Status, 2) << "the card at CurAddr";
  EXPECT_TRUE(e.host.States().empty());
  EXPECT_FALSE(e.dm.Busy());
}
