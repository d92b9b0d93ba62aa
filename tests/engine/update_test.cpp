// The update, in virtual time, against simulated cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "engine/engine_fixture.h"
#include "tools/scrambler.h"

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
    EXPECT_EQ(e.dm.Cards().Card(i + 1).Status, 36);
    EXPECT_EQ(e.dm.Cards().Card(i + 1).LinesDone, static_cast<int32_t>(n - 1));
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

// The engine keeps no image of its own: each update sends the one it is
// given, and without one nothing starts.
TEST(Update, EachUpdateSendsTheImageItIsGiven) {
  VirtualEngine e({CardAt(1, "version=101")}, 12);
  e.Select(1);
  const SmallImage other = MakeSmallImage(10, "306", "01012027");
  ASSERT_FALSE(SameBytes(other.Data.Segments(), e.image.Data.Segments()));
  EXPECT_FALSE(e.dm.StartUpdate(kBusDevice, nullptr, true));
  EXPECT_TRUE(e.port.Sent.empty()) << "nothing went on the bus without an image";
  for (const SmallImage* img : std::initializer_list<const SmallImage*>{&e.image, &other, &e.image}) {
    ASSERT_TRUE(e.dm.StartUpdate(kBusDevice, img->Image, true));
    EXPECT_TRUE(SameBytes(e.port.Card(0).Memory().Segments(), img->Data.Segments()));
    EXPECT_EQ(e.port.Card(0).Version(), img == &other ? "306" : "305");
    EXPECT_EQ(e.dm.Cards().Card(1).LinesDone, static_cast<int32_t>(img->Lines.size() - 1));
  }
}

TEST(Update, AFailedCardIsMarkedAndTheNextOneStillUpdated) {
  VirtualEngine e({CardAt(1, "silent"), CardAt(2, "boot-version=8"), CardAt(3, "no-answer=12"),
                   CardAt(4, "drop-ack-always=3"), CardAt(5, "erase-never"), CardAt(6, "boot-version=0x89"),
                   CardAt(8, "drop-ack-once=2")},
                  6);
  for (int a = 1; a <= 8; ++a) e.Select(a);
  ASSERT_TRUE(e.Update());
  const int expected[] = {0, 2, 2, 2, 2, 2, 36, 2, 36};  // address 7: no card
  for (int a = 1; a <= 8; ++a) EXPECT_EQ(e.dm.Cards().Card(static_cast<size_t>(a)).Status, expected[a]) << a;
  // A card that failed once its memory clearing had begun may hold no
  // firmware; one that failed before it, or was written, holds its own.
  const bool erased[] = {false, false, false, true, true, true, false, false, false};
  for (int a = 1; a <= 8; ++a) EXPECT_EQ(e.dm.Cards().Card(static_cast<size_t>(a)).Erased, erased[a]) << a;
  EXPECT_EQ(e.dm.Cards().Card(4).LinesDone, 2) << "failed at its third line";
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
  EXPECT_EQ(e.dm.Cards().Card(1).Status, 36);
}

TEST(Update, EdgeCasesOfTheLineCount) {
  for (int lines : {0, 1}) {
    SCOPED_TRACE(lines);
    VirtualEngine e({CardAt(1)}, lines);
    ASSERT_EQ(e.image.Lines.size(), static_cast<size_t>(lines));
    e.Select(1);
    ASSERT_TRUE(e.Update());
    EXPECT_EQ(e.dm.Cards().Card(1).Status, 36);
    EXPECT_EQ(e.dm.Cards().Card(1).LinesDone, 0);
    EXPECT_EQ(e.port.Card(0).Commands().count("line") ? e.port.Card(0).Commands().at("line") : 0, lines);
  }
}

TEST(Update, NoToTheEventsQuestionEndsTheProcessWithoutRemovingThem) {
  VirtualEngine e({CardAt(1, "events,version=101"), CardAt(2)}, 4);
  e.Select(1);
  e.Select(2);
  e.probe.EditCard(1, [&](TCard& c) { c.ClearEvents = 1; });
  e.host.EventsAnswer = HeadlessHost::Answer::No;
  ASSERT_TRUE(e.Update());
  EXPECT_TRUE(e.host.EventsDeclined());
  EXPECT_TRUE(e.probe.AbortRequested());
  EXPECT_EQ(e.port.Card(0).Events(), 'e');
  EXPECT_EQ(e.port.Card(0).Commands().count("CLS"), 0u);
  EXPECT_EQ(e.port.Card(1).Commands().count("ISE"), 0u) << "the next card is not touched";
  const auto s = e.host.States();
  EXPECT_EQ(std::count(s.begin(), s.end(), 37), 0);
}

// A front end that shows a question of its own (the window's "Terminate
// updating?") for 3 s from the first look at a card's stored events: the
// events question waits for it and is asked once after it; an Abort given
// meanwhile ends the process with the question never asked and the events
// kept.
TEST(Update, TheEventsQuestionWaitsForTheFrontEndsOwnQuestion) {
  struct BusyHost : HeadlessHost {
    std::function<bool()> Free;
    int Looks = 0;
    bool CanAskNow() override {
      ++Looks;
      return Free();
    }
  };
  for (const bool abortMeanwhile : {false, true}) {
    SCOPED_TRACE(abortMeanwhile ? "aborted meanwhile" : "asked after it");
    BasicVirtualEngine<QueueUiThread, BusyHost> e({CardAt(1, "events,version=101"), CardAt(2)}, 4);
    e.Select(1);
    e.Select(2);
    e.probe.EditCard(1, [](TCard& c) { c.ClearEvents = 1; });
    uint32_t openUntil = 0;
    e.host.Free = [&] {
      if (openUntil == 0) openUntil = e.clock.Ticks() + 3000;
      if (e.clock.Ticks() < openUntil) return false;
      if (!abortMeanwhile) return true;
      e.probe.breakProc();  // the operator's Yes to "Terminate updating?"
      return false;
    };
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    ASSERT_TRUE(e.Update());
    EXPECT_GE(e.host.Looks, 10) << "the card's message is looked at again while the question waits";
    EXPECT_EQ(asked, abortMeanwhile ? 0 : 1);
    EXPECT_EQ(e.port.Card(0).Events(), abortMeanwhile ? 'e' : 0);
    EXPECT_EQ(e.port.Card(1).Commands().count("ISE"), abortMeanwhile ? 0u : 1u) << "the next card";
    const auto log = e.host.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "the events question waits for the window's open question"), 1);
    EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Outcomes[1].Result),
              static_cast<int>(abortMeanwhile ? CardResult::UpdatedEventsKept : CardResult::Updated));
  }
}

TEST(Update, NothingSelectedRunsStraightToTheEnd) {
  VirtualEngine e({CardAt(1)});
  ASSERT_TRUE(e.Update());
  EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{14, 37}));
  EXPECT_TRUE(e.port.Sent.empty());
}

// The port does not open: nothing begins, no card is marked (the card at the
// address the engine was at keeps what the update before left), and the
// front end is told.
TEST(Update, APortThatDoesNotOpenStartsNothing) {
  VirtualEngine e({CardAt(0)});
  e.port.OpenWorks = false;
  e.probe.CurAddr() = 4;
  e.Select(4);
  e.probe.EditCard(4, [](TCard& c) { c.Status = kStepQuietNext, c.LinesDone = 11; });
  EXPECT_FALSE(e.Update());
  EXPECT_EQ(e.host.Log().back(), "startProc()->not Comm.Open(): Start process");
  EXPECT_EQ(e.dm.Cards().Card(4).Status, kStepQuietNext) << "the card at CurAddr is untouched";
  EXPECT_EQ(e.dm.Cards().Card(4).LinesDone, 11);
  EXPECT_EQ(e.host.NotStarted(), 1);
  EXPECT_TRUE(e.host.States().empty());
  EXPECT_FALSE(e.dm.Busy());
  EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Ending), static_cast<int>(ProcessEnd::NotStarted));
  EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Outcomes[4].Result), static_cast<int>(CardResult::NotStarted))
      << "whatever status the start left";
}

// An update's outcomes are its own: a second update, aborted while the first
// card's memory is cleared, leaves the second card not started, not updated
// as the first update left it, and has no card's version read back.
TEST(Update, ASecondUpdateTellsOnlyWhatItDidItself) {
  VirtualEngine e({CardAt(1), CardAt(2)}, 4);
  e.Select(1);
  e.Select(2);
  ASSERT_TRUE(e.Update());
  ASSERT_EQ(e.dm.Cards().Card(2).Status, kStepQuietNext);
  ASSERT_GT(e.dm.Cards().Card(2).LinesDone, 0);
  auto bus = e.clock.OnAdvance;
  e.clock.OnAdvance = [&] {
    bus();
    if (e.dm.Progress().CurAddr == 1 && e.dm.Progress().Step == kStepClearing) e.dm.Abort();
  };
  std::optional<UpdateEnd> told;
  e.host.OnUpdateEnded = [&](const UpdateEnd& end) {
    told = end;
    return true;
  };
  const size_t sent = e.port.Sent.size();
  e.Update();
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(static_cast<int>(told->How), static_cast<int>(ProcessEnd::Interrupted));
  EXPECT_EQ(static_cast<int>(told->Outcomes[1].Result), static_cast<int>(CardResult::NoFirmware));
  EXPECT_EQ(static_cast<int>(told->Outcomes[2].Result), static_cast<int>(CardResult::NotStarted));
  EXPECT_EQ(told->Outcomes[2].LinesWritten, 0);
  EXPECT_EQ(told->ReadBack, 0);
  for (size_t i = sent; i < e.port.Sent.size(); ++i)
    EXPECT_NE(e.port.Sent[i].Bytes.substr(1), "VRZ") << "a version asked after the second update";
}

namespace {

// Runs the steps as the worker does while programming, one dispatcher cycle
// every 2 ms, until the step is one of End; gives that step.
uint8_t DriveSteps(VirtualEngine& e, std::initializer_list<uint8_t> End,
                   const std::function<void(uint8_t)>& OnStep = nullptr) {
  const uint32_t start = e.clock.Ticks();
  uint8_t last = e.dm.Progress().Step;
  while (std::find(End.begin(), End.end(), e.dm.Progress().Step) == End.end()) {
    if (e.clock.Ticks() - start > 600000) return 0;
    e.probe.DispatchStep();
    if (e.dm.Progress().Step != last && OnStep) OnStep(e.dm.Progress().Step);
    last = e.dm.Progress().Step;
    e.clock.Sleep(2);
  }
  return e.dm.Progress().Step;
}

}  // namespace

TEST(Update, AnAcknowledgementCountsOnlyForALineThatWasSent) {
  // A second acknowledgement of the same line (the card answering a resent
  // copy, or answering twice) that comes after the engine has moved on to
  // the next line, but before it has sent it, must not count for it; nor a
  // second reply to the step before for the invitation, the first line or
  // the reset into the application.
  struct Row {
    const char* name;
    void (*apply)(sim::CardConfig&);
    uint8_t repeatReplyAt;  // the step at whose start the last reply is heard again; 0: none
  };
  const Row rows[] = {
      {"line 3 acknowledged 1.1 s late, its resent copy 4 ms after",
       [](sim::CardConfig& c) {
         c.Fault.DelayAck = 3;
         c.Fault.DelayAckMs = 1100;
         c.Fault.AckGapMs = 4;
       },
       0},
      {"line 3 acknowledged twice, 4 ms apart",
       [](sim::CardConfig& c) {
         c.Fault.DoubleAck = 3;
         c.Fault.AckGapMs = 4;
       },
       0},
      {"line 5 (the last but one) acknowledged twice",
       [](sim::CardConfig& c) {
         c.Fault.DoubleAck = 5;
         c.Fault.AckGapMs = 4;
       },
       0},
      {"line 6 (the last) acknowledged twice, 3 ms apart",
       [](sim::CardConfig& c) {
         c.Fault.DoubleAck = 6;
         c.Fault.AckGapMs = 3;
       },
       0},
      {"the memory clearing's reply heard twice", [](sim::CardConfig&) {}, 26},
      {"the invitation's reply heard twice", [](sim::CardConfig&) {}, 28},
      {"the last line's acknowledgement heard twice", [](sim::CardConfig&) {}, 31},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sim::CardConfig card = CardAt(1);
    row.apply(card);
    VirtualEngine e({card}, 6);
    e.Select(1);
    e.probe.SetAppLine();
    e.port.Open();
    e.probe.CurAddr() = 1;
    e.probe.SetStep(14);
    bool repeated = false;
    const uint8_t end = DriveSteps(e, {33, 34, 2}, [&](uint8_t step) {
      if (step == row.repeatReplyAt && !repeated) {
        repeated = true;
        e.port.Inject(e.probe.ExpectedReply());  // still the reply of the step before
      }
    });
    EXPECT_EQ(row.repeatReplyAt != 0, repeated);
    EXPECT_EQ(end, 33);
    if (end != 33) continue;
    EXPECT_EQ(e.port.Card(0).Commands().count("10"), 1u) << "the reset was never sent";
    EXPECT_FALSE(e.port.Card(0).InBoot());
    const size_t n = e.image.Lines.size();
    EXPECT_EQ(e.port.Card(0).LinesWritten(), static_cast<int>(n)) << "a line was never sent";
    EXPECT_TRUE(SameBytes(e.port.Card(0).Memory().Segments(), e.image.Data.Segments()));
    EXPECT_EQ(e.dm.Cards().Card(1).LinesDone, static_cast<int32_t>(n - 1));
    EXPECT_TRUE(e.port.Card(0).ProtocolFaults().empty());
  }
}

TEST(Update, AnAcknowledgementHeardBeforeItsLineIsFirstSentDoesNotCount) {
  // The card never acknowledges line 3. A copy of that line's acknowledgement
  // (an old one) comes after the engine has moved on to the line but before
  // it has sent it: the line's first send drops it, and the card fails at
  // that line.
  VirtualEngine e({CardAt(1, "drop-ack-always=3")}, 6);
  e.Select(1);
  e.probe.SetAppLine();
  e.port.Open();
  e.probe.CurAddr() = 1;
  e.probe.SetStep(14);
  ByteString code;
  ScrambleStr(ByteString("\x12", 1), code, 1, e.image.Lines[2].Seed);
  bool injected = false;
  const uint8_t end = DriveSteps(e, {33, 34, 2}, [&](uint8_t step) {
    if (step == 28 && e.dm.Cards().Card(1).LinesDone == 2 && !injected) {
      injected = true;
      e.port.Inject(ByteString("\xEE\xEE\x01", 3) + code);
    }
  });
  ASSERT_TRUE(injected);
  EXPECT_EQ(end, 2);
  EXPECT_EQ(e.dm.Cards().Card(1).LinesDone, 2);
}

TEST(Update, ALateSecondAcknowledgementOfALineIsNotTakenForALaterLines) {
  // Line A's acknowledgements come 1.1 s late, so the line is sent twice and
  // its second acknowledgement comes while line B is awaited, B's first copy
  // having been lost on the wire. That acknowledgement is A's: B is sent
  // again, and the card ends holding the whole image. Two ways A's bytes can
  // pass for B's: the very same bytes (one time in 256), or bytes that hold
  // every bit of B's, which the loose comparison of a reply that came alone
  // takes for B's (for some lines one byte in two does).
  struct Case {
    const char* Name;
    bool Same;  // the same bytes, or B's loosely
  };
  for (const Case& c : {Case{"the same bytes", true}, Case{"bytes that hold every bit of the awaited ones", false}}) {
    SCOPED_TRACE(c.Name);
    VirtualEngine e({CardAt(1)}, 12);
    const auto reply = [&](size_t line) { return velt::ExpectedReply(1, e.image.Lines[line].Seed, kBootReplyLine); };
    // The first pair of lines, B one or two after A, whose acknowledgements
    // are alike in the case's way.
    int a = -1, b = -1;
    for (size_t i = 1; a < 0 && i + 1 < e.image.Lines.size(); ++i)
      for (size_t j = i + 1; a < 0 && j <= i + 2 && j < e.image.Lines.size(); ++j) {
        const ByteString ra = reply(i), rb = reply(j);
        const bool alike = c.Same ? ra == rb
                                  : ra != rb && FindInBuffer(rb, reinterpret_cast<const uint8_t*>(ra.data()),
                                                                       static_cast<int>(ra.size()));
        if (alike) a = static_cast<int>(i), b = static_cast<int>(j);
      }
    ASSERT_GE(a, 0) << "the test image has no such pair of lines";
    const auto lineOf = [&](const std::string& frame) {
      for (size_t i = 0; i < e.image.Lines.size(); ++i)
        if (frame == BootFrameHead(1, e.image.Lines[i].Seed) + e.image.Lines[i].Data) return static_cast<int>(i);
      return -1;
    };
    e.port.ReplyLateMs = [&](const std::string& frame) { return lineOf(frame) == a ? 1100u : 0u; };
    int bSends = 0;
    e.port.LostOnTheWire = [&](const std::string& frame) { return lineOf(frame) == b && ++bSends == 1; };
    e.Select(1);
    ASSERT_TRUE(e.Update());
    EXPECT_EQ(e.dm.Cards().Card(1).Status, kStepQuietNext);
    EXPECT_EQ(bSends, 2) << "line " << b << " taken as written on line " << a << "'s acknowledgement";
    EXPECT_TRUE(SameBytes(e.port.Card(0).Memory().Segments(), e.image.Data.Segments()));
    EXPECT_TRUE(e.port.Card(0).ProtocolFaults().empty());
  }
}

TEST(Update, AnAnswerLeftOverFromTheQuietWaitDoesNotCountForTheEventsRemoval) {
  // A "+cc" that comes while the bus is awaited quiet after card 1's reset
  // holds no card message and stays in the received bytes until the wait
  // ends; entering the removal drops it. Each card is sent one "CLS" and is
  // marked as having its events removed (35) only after it; card 2 is
  // updated as usual.
  VirtualEngine e({CardAt(1), CardAt(2)}, 3);
  for (int a : {1, 2}) {
    e.Select(a);
    e.probe.EditCard(a, [](TCard& c) { c.ClearEvents = 1; });
  }
  e.probe.SetAppLine();
  e.port.Open();
  e.probe.CurAddr() = 1;
  e.probe.SetStep(14);
  auto cls = [&](size_t card) {
    const auto& c = e.port.Card(card).Commands();
    const auto it = c.find("CLS");
    return it == c.end() ? 0 : it->second;
  };
  bool injected = false;
  std::vector<int> clsAt35;  // "CLS" frames each card had heard when marked 35
  const uint8_t end = DriveSteps(e, {37}, [&](uint8_t step) {
    const size_t card = static_cast<size_t>(e.dm.Progress().CurAddr - 1);
    if (step == 33 && card == 0 && !injected) {
      injected = true;
      e.port.Inject("+cc");
    }
    if (step == 35) clsAt35.push_back(cls(card));
  });
  ASSERT_TRUE(injected);
  EXPECT_EQ(end, 37);
  EXPECT_EQ(clsAt35, (std::vector<int>{1, 1}));
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cls(i), 1);
    EXPECT_EQ(e.dm.Cards().Card(i + 1).Status, 36);
  }
}

TEST(Update, TheDispatcherTakesACardWhoseEventsStayFrom34StraightTo36) {
  // Entered from the quiet wait (33) and from a reset without reply (31).
  struct Row {
    uint8_t from;
    uint8_t clearEvents;
    uint8_t next;  // the step after the cycle that entered 34
  };
  const Row rows[] = {{33, 0, 36}, {33, 1, 34}, {31, 0, 36}, {31, 1, 34}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "from " << int(row.from) << ", ClearEvents " << int(row.clearEvents));
    VirtualEngine e({CardAt(1)}, 3);
    e.Select(1);
    e.probe.EditCard(1, [&](TCard& c) { c.ClearEvents = row.clearEvents; });
    e.probe.SetAppLine();
    e.port.Open();
    e.probe.CurAddr() = 1;
    e.probe.SetStep(row.from);
    std::vector<uint8_t> seen;
    const uint8_t end = DriveSteps(e, {34, 35, 36}, [&](uint8_t step) { seen.push_back(step); });
    EXPECT_EQ(end, row.next);
    EXPECT_EQ(seen, std::vector<uint8_t>{row.next}) << "34 is never a step the worker sees when skipped";
    EXPECT_EQ(e.dm.Cards().Card(1).Status, row.next);
    EXPECT_EQ(e.port.Card(0).Commands().count("CLS"), 0u);
  }
}

TEST(Update, TheWindowSeesEachCardsStatesInOrder) {
  struct Row {
    const char* name;
    const char* card;
    uint8_t clearEvents;
    std::vector<uint8_t> before29, after29;  // around one 29 per line after the first
    bool lines;
  };
  const Row rows[] = {
      {"a good card", "version=102", 0, {14, 15, 22, 23, 27, 28}, {31, 36, 37}, true},
      {"a good card whose events are removed", "version=101", 1, {14, 15, 22, 23, 27, 28}, {31, 34, 35, 36, 37},
       true},
      {"a wrong boot loader", "boot-version=8", 0, {14, 15, 2, 37}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualEngine e({CardAt(1, row.card)}, 5);
    e.Select(1);
    e.probe.EditCard(1, [&](TCard& c) { c.ClearEvents = row.clearEvents; });
    ASSERT_TRUE(e.Update());
    std::vector<uint8_t> expected = row.before29;
    if (row.lines) expected.insert(expected.end(), e.image.Lines.size() - 1, 29);
    expected.insert(expected.end(), row.after29.begin(), row.after29.end());
    EXPECT_EQ(e.host.States(), expected);
  }
}

TEST(Update, TheWorkerCyclesEvery2MsFromStep27OnAnd20MsOtherwise) {
  VirtualEngine e({CardAt(1, "version=101"), CardAt(3)}, 6);
  struct Sleep {
    uint8_t step;
    uint32_t ms;
  };
  std::vector<Sleep> sleeps;
  e.clock.OnCycleSleep = [&](uint32_t ms) { sleeps.push_back({e.dm.Progress().Step, ms}); };
  e.Select(1);
  e.Select(3);
  e.probe.EditCard(1, [&](TCard& c) { c.ClearEvents = 1; });
  ASSERT_TRUE(e.Update());
  ASSERT_EQ(e.dm.Cards().Card(3).Status, 36);
  // Step 27 goes on to 26 in the same cycle: the first sleep in 26 is the
  // first after 27.
  size_t first26 = 0;
  while (first26 < sleeps.size() && sleeps[first26].step != 26) ++first26;
  ASSERT_LT(first26, sleeps.size());
  ASSERT_GT(first26, 0u);
  for (size_t i = 0; i < first26; ++i) EXPECT_EQ(sleeps[i].ms, 20u) << "step " << int(sleeps[i].step);
  std::set<uint8_t> stepsAt2;
  for (size_t i = first26; i < sleeps.size(); ++i) {
    EXPECT_EQ(sleeps[i].ms, 2u) << "step " << int(sleeps[i].step);
    stepsAt2.insert(sleeps[i].step);
  }
  for (uint8_t s : {15, 21, 22, 26, 28, 31, 33, 34, 36}) EXPECT_EQ(stepsAt2.count(s), 1u) << int(s);
  // A new process starts again at 20 ms.
  sleeps.clear();
  ASSERT_TRUE(e.Search());
  ASSERT_FALSE(sleeps.empty());
  for (const Sleep& s : sleeps) EXPECT_EQ(s.ms, 20u) << "step " << int(s.step);
}

TEST(Update, TheBootVersionRequestIsFollowedBy100MsOfPause) {
  // The card answers within a millisecond; the clear command follows the
  // version request only after the pause and one cycle.
  VirtualEngine e({CardAt(1)}, 3);
  e.Select(1);
  ASSERT_TRUE(e.Update());
  std::vector<SentFrame> boot;
  for (const auto& f : e.port.Sent)
    if (f.Bytes.size() == 6 && static_cast<uint8_t>(f.Bytes[0]) == 0xEE) boot.push_back(f);
  ASSERT_GE(boot.size(), 2u);
  EXPECT_EQ(e.port.Card(0).Commands().at("00"), 1);
  EXPECT_GE(boot[1].At - boot[0].At, 100u);
  EXPECT_LE(boot[1].At - boot[0].At, 125u);
}

TEST(Update, ALateBootVersionReplyAnswersTheQuestionItWasAskedWith) {
  // Every answer to a version question comes 1.5 s late, after the question
  // has been asked again with a new key: the first question's answer is read
  // with the first question's key. A boot loader of another version still
  // fails the card, whatever keys are drawn: read with another question's
  // key, its reply reads 9 one time in 128 (seven of these seeds drew keys
  // with which a version 8 reply once passed for a 9).
  struct Row {
    int bootVersion;
    int status;
  } rows[] = {{9, kStepQuietNext}, {8, kStepFailed}};
  for (const Row& r : rows) {
    for (uint32_t seed = 1; seed <= 600; ++seed) {
      SCOPED_TRACE(std::to_string(r.bootVersion) + ", keys from seed " + std::to_string(seed));
      sim::CardConfig card = CardAt(1);
      card.Fault.BootVersion = r.bootVersion;
      VirtualEngine e({card}, 3);
      e.probe.SeedKeys(seed);
      e.port.ReplyLateMs = [&](const std::string&) { return e.dm.Progress().Step == kStepBootVersion ? 1500u : 0u; };
      e.Select(1);
      ASSERT_TRUE(e.Update());
      EXPECT_GE(e.port.Card(0).Commands().at("00"), 2);
      ASSERT_EQ(e.dm.Cards().Card(1).Status, r.status);
    }
  }
}

// The adapter pulled out: the port says its device has gone, and the
// process ends at once instead of failing card after card on time-outs. The
// card being written is marked failed and named; a card already written, or
// one not reached, is not.
TEST(Update, AnAdapterPulledOutEndsTheProcessAtOnceNamingTheCardInProgress) {
  struct Row {
    const char* name;
    bool search;
    uint8_t step;       // the device goes when the engine is in this step...
    int linesDone;      // ...with card 1 this far written
    int card1Status;    // expected afterwards
    int inProgress;     // DisconnectedCard
    const char* logged;
  };
  const Row rows[] = {
      {"during the search", true, kStepSearchPass2, 0, 0, -1, "the adapter was disconnected: the search ends"},
      {"identifying card 1", false, kStepIdentify, 0, kStepFailed, 1,
       "the adapter was disconnected while card 1 was being updated: the update ends"},
      {"writing card 1", false, kStepLine, 3, kStepFailed, 1,
       "the adapter was disconnected while card 1 was being updated: the update ends"},
      {"after card 1, before card 2", false, kStepQuietNext, 0, kStepQuietNext, -1,
       "the adapter was disconnected between two cards: the update ends"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VirtualEngine e({CardAt(1), CardAt(2)}, 8);
    uint32_t removedAt = 0;
    e.clock.OnCycleSleep = [&](uint32_t) {
      if (removedAt || e.dm.Progress().Step != r.step || e.dm.Cards().Card(1).LinesDone < r.linesDone) return;
      e.port.DeviceRemoved = true;
      removedAt = e.clock.Ticks();
    };
    if (r.search) {
      ASSERT_TRUE(e.Search());
    } else {
      e.Select(1);
      e.Select(2);
      ASSERT_TRUE(e.Update());
    }
    ASSERT_NE(removedAt, 0u) << "the engine never reached the step";
    // Without the check every card would wait out its time-outs: 10 s for
    // a line, 5 s for an identification.
    EXPECT_LT(e.clock.Ticks() - removedAt, 1500u);
    EXPECT_EQ(e.dm.LastProcess().Ending, ProcessEnd::Disconnected);
    EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Ending), static_cast<int>(ProcessEnd::Disconnected));
    EXPECT_EQ(e.dm.LastProcess().DisconnectedCard, r.inProgress);
    EXPECT_EQ(e.host.States().back(), r.search ? kStepSearchEnd : kStepUpdateEnd);
    if (!r.search) {
      EXPECT_EQ(e.dm.Cards().Card(1).Status, r.card1Status);
      EXPECT_EQ(e.dm.Cards().Card(2).Status, 0) << "card 2 was never begun";
    }
    const auto log = e.host.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), r.logged), log.end());
    // The next process starts afresh.
    e.port.DeviceRemoved = false;
    e.clock.OnCycleSleep = nullptr;
    ASSERT_TRUE(e.Search());
    EXPECT_NE(e.dm.LastProcess().Ending, ProcessEnd::Disconnected);
  }
}
