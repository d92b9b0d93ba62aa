// Time-outs, resends and the bus-quiet wait, in virtual time.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "support/boot_request.h"

using namespace velt;
using namespace velt::testing;

namespace {

// One engine step under test, its time limit and resend interval in milliseconds, and the step the
// engine must be in once the limit has passed without a reply.
struct Row {
  uint8_t step;
  uint32_t limit, interval;
  // Not the failed step 2 in each row: without a reply, step 31 goes on to 34 and step 34 to 36.
  uint8_t fail;
  bool boot;       // boot loader line settings
  // Checked both ways: where this is false, each resend must differ from the first frame.
  bool sameFrame;  // every resend byte for byte the same
};

}  // namespace

TEST(Steps, TimeOutsResendsAndFailSteps) {
  const Row rows[] = {
      {15, 5000, 100, 2, false, true},      {21, 10000, 1000, 2, true, false},
      {22, 120000, 60000, 2, true, true},   {26, 10000, 1000, 2, true, false},
      {28, 10000, 1000, 2, true, true},     {31, 10000, 2000, 34, true, true},
      {34, 20000, 5000, 36, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("step " + std::to_string(r.step));
    VirtualEngine e({});  // nobody answers
    // The step reached at the time-out is also stored as a card's Status. CurAddr makes that card
    // 5, the one read back below.
    e.probe.CurAddr() = 5;
    // With ClearEvents 0 the dispatcher passes from 34 straight to 36, so the row for step 31
    // would not be found in 34.
    e.probe.EditCard(5, [&](TCard& c) { c.ClearEvents = 1; });
    if (r.boot) e.probe.SetBootLine(cbr57600, true);
    else {
      e.probe.SetAppLine();
      e.port.Open();
    }
    e.probe.SetStep(r.step);
    const uint32_t t0 = e.clock.Ticks();
    // The extra 1000 ms only bounds the loop: a step that never times out ends it too, and then
    // fails the checks below. The unsigned difference stays right if the tick count wraps.
    while (e.dm.Progress().Step == r.step && e.clock.Ticks() - t0 < r.limit + 1000) {
      e.probe.DispatchStep();
      e.clock.Sleep(2);
    }
    EXPECT_EQ(e.dm.Progress().Step, r.fail);
    EXPECT_EQ(e.dm.Cards().Card(5).Status, r.fail);
    const uint32_t failedAt = e.clock.Ticks() - t0;
    EXPECT_GT(failedAt, r.limit);
    EXPECT_LE(failedAt, r.limit + 110);

    const auto& sent = e.port.Sent;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LE(sent[0].At - t0, 2u) << "the first frame of a step leaves at once";
    for (size_t i = 1; i < sent.size(); ++i) {
      const uint32_t gap = sent[i].At - sent[i - 1].At;
      EXPECT_GE(gap, r.interval);
      // Two dispatcher cycles of 2 ms are the most a resend may be late.
      EXPECT_LE(gap, r.interval + 4);
      EXPECT_EQ(sent[i].Bytes == sent[0].Bytes, r.sameFrame) << i;
      EXPECT_EQ(sent[i].Baud, r.boot ? 57600u : 4800u);
    }
    // The frame at once plus one per full interval: 5000 / 100 + 1 = 51 for step 15. This also
    // forbids drift. With gaps of 102 ms the fiftieth resend would fall at 5100 ms, past the
    // limit, and be missing, though each gap alone would pass the check above.
    EXPECT_EQ(sent.size(), r.limit / r.interval + 1);
  }
}

TEST(Steps, TimeOutsWorkAcrossTheTickWrap) {
  VirtualEngine e({});
  e.probe.SetStep(21);
  e.probe.StepStart() = 0xFFFFFF00u;  // 256 ms before the wrap
  e.probe.LastSend() = 0xFFFFFF00u;
  // Virtual now is 1000000: over 1 000 256 ms later, past the limit.
  EXPECT_TRUE(e.probe.CheckTimeOut(10000, 1000, 2));
  // CheckTimeOut returns true both for a passed limit and for "not yet time to send", so the step
  // is what tells them apart. No dispatcher cycle ran here: the call itself set step 2.
  EXPECT_EQ(e.dm.Progress().Step, 2);
  e.probe.SetStep(21);
  // Both times are moved to 10 ms ago, so the limit is far off and only the resend interval
  // decides.
  e.probe.StepStart() = e.probe.LastSend() = e.clock.Ticks() - 10;
  EXPECT_TRUE(e.probe.CheckTimeOut(10000, 1000, 2)) << "wait: sent 10 ms ago";
  e.probe.LastSend() = e.clock.Ticks() - 1000;
  EXPECT_FALSE(e.probe.CheckTimeOut(10000, 1000, 2)) << "send: the interval has passed";
  // An interval of 0 has passed whatever LastSend holds, so the send is due again.
  EXPECT_FALSE(e.probe.CheckTimeOut(10000, 0, 2));
  EXPECT_EQ(e.dm.Progress().Step, 21);
}

TEST(Steps, BusQuietWaitAcknowledgesAndAsksOnlyOnceAndOnlyForEvents) {
  // A chatty card (letter "a" every second) keeps the bus busy for ever and
  // is acknowledged each time, without a question.
  {
    VirtualEngine e({CardAt(3, "chatty")});
    e.probe.SetAppLine();
    e.port.Open();
    e.probe.SetStep(8);
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    bool ask = true;
    // The loop has no Sleep of its own: WaitBusQuiet must advance the virtual clock, or the loop
    // would not end.
    const uint32_t t0 = e.clock.Ticks();
    while (e.clock.Ticks() - t0 < 20000) ASSERT_FALSE(e.probe.WaitBusQuiet(ask));
    EXPECT_EQ(asked, 0);
    // About 20 messages come in the 20 s; 15 leaves room for the start and for timing.
    EXPECT_GE(e.port.Card(0).Commands().at("ack"), 15);
  }
  // A card with stored events: asked once, then quiet 5 s after the last ack.
  {
    VirtualEngine e({CardAt(3, "events"), CardAt(4, "events")});
    e.probe.SetAppLine();
    e.port.Open();
    e.probe.SetStep(8);
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    // WaitBusQuiet clears this flag once the question has been put. That is why the second card's
    // events are acknowledged but bring no second question.
    bool ask = true;
    uint32_t lastAck = 0;
    while (!e.probe.WaitBusQuiet(ask)) {
      // Takes the last frame on the port for the last acknowledgement, which holds as long as the
      // wait sends nothing else.
      if (!e.port.Sent.empty()) lastAck = e.port.Sent.back().At;
      // Virtual time starts at 1000000, so this allows 30 s before the wait counts as stuck.
      ASSERT_LT(e.clock.Ticks(), 1'000'000u + 30000u);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ask);
    EXPECT_EQ(e.port.Card(0).Commands().at("ack"), 1);
    EXPECT_EQ(e.port.Card(1).Commands().at("ack"), 1);
    EXPECT_GT(e.clock.Ticks() - lastAck, 5000u);
    EXPECT_LE(e.clock.Ticks() - lastAck, 5030u);
  }
}

TEST(Steps, CardsHearOnlyTheLineSettingsTheyListenAt) {
  {
    VirtualEngine e({});
    e.probe.SetAppLine();
    EXPECT_EQ(e.port.Line(), kAppLine);
    e.port.Open();
    // Changing the line settings must leave an open port open.
    e.probe.SetBootLine(cbr57600, true);
    EXPECT_EQ(e.port.Line(), kBootLine);
    EXPECT_TRUE(e.port.IsOpen());
  }
  // One setting off, and a card's answer never comes.
  struct Row {
    const char* name;
    bool boot;
    WireLine line;
    bool heard;
  };
  const Row rows[] = {
      {"application", false, kAppLine, true},
      {"application at 9600", false, {cbr9600, paEven, da8, sb1_0}, false},
      {"application without parity", false, {cbr4800, paNone, da8, sb1_0}, false},
      {"application with odd parity", false, {cbr4800, paOdd, da8, sb1_0}, false},
      {"application with 7 data bits", false, {cbr4800, paEven, da7, sb1_0}, false},
      {"application with 2 stop bits", false, {cbr4800, paEven, da8, sb2_0}, false},
      {"boot loader", true, kBootLine, true},
      {"boot loader with even parity", true, {cbr57600, paEven, da8, sb2_0}, false},
      {"boot loader with 7 data bits", true, {cbr57600, paNone, da7, sb2_0}, false},
      {"boot loader with 1 stop bit", true, {cbr57600, paNone, da8, sb1_0}, false},
      {"boot loader with 1.5 stop bits", true, {cbr57600, paNone, da8, sb1_5}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VirtualEngine e({CardAt(1, r.boot ? "boot" : "")});
    // Set on the port directly, since SetAppLine and SetBootLine would give the right settings and
    // leave nothing to get wrong.
    e.port.SetBaudRate(r.line.Baud);
    e.port.SetParity(r.line.Parity);
    e.port.DataBits = r.line.Data;
    e.port.SetStopbits(r.line.Stop);
    ASSERT_TRUE(e.port.Open());
    e.probe.SetStep(15);
    uint16_t k1 = 0;
    e.probe.SendFrame(r.boot ? BootRequest(1, 0x00, 0x1234, k1) : ByteString("\x01RNG"));
    e.clock.Sleep(50);
    // The test runs no dispatcher cycle after sending, so an answer is still among the received
    // bytes after the 50 ms.
    EXPECT_EQ(e.probe.RxLen() > 0, r.heard);
  }
}

TEST(Steps, TheEventsQuestionComesForDAndEInEveryProcess) {
  struct Row {
    char letter;
    bool asks;
  } rows[] = {{'d', true}, {'e', true}, {'a', false}, {'c', false}, {'f', false}, {'z', false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(1, r.letter));
    VirtualEngine e({CardAt(2)});
    // Not reset between the two processes, so for "d" and "e" the count must be 1 after the first
    // search and 2 after the second: a yes in one process does not carry over to the next.
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    // A card at 3 reports its message early in each search's quiet wait.
    auto bus = e.clock.OnAdvance;
    uint32_t start = 0;
    bool sent = false;
    // Replaces the fixture's hook, so it has to call the saved one at its end to keep what that
    // does on each advance.
    e.clock.OnAdvance = [&] {
      if (!sent && e.dm.Progress().Step == 8 && e.clock.Ticks() - start > 1000) {
        sent = true;
        e.port.Inject(std::string("\x03", 1) + r.letter);
      }
      bus();
    };
    for (int process = 1; process <= 2; ++process) {
      // Both are set again before each search; otherwise the second process would get no message.
      start = e.clock.Ticks();
      sent = false;
      ASSERT_TRUE(e.Search());
      ASSERT_TRUE(sent);
      EXPECT_EQ(asked, r.asks ? process : 0) << "process " << process;
      EXPECT_EQ(e.dm.Cards().Card(2).Present, 1);
    }
    int acks = 0;
    // Each match adds 1. Two are expected, one per process, for letters that ask and letters that
    // don't.
    for (const auto& f : e.port.Sent) acks += f.Bytes == std::string("\x03!", 2);
    EXPECT_EQ(acks, 2);
  }
}

TEST(Steps, CardMessagesAreAcknowledgedAtMostEvery100Ms) {
  // A card message every 20 ms for 2 s: acknowledged every 100 ms or a
  // little more (the cycle), never sooner.
  VirtualEngine e({});
  auto bus = e.clock.OnAdvance;
  uint32_t start = 0;
  e.clock.OnAdvance = [&] {
    if (e.dm.Progress().Step == 8 && e.clock.Ticks() % 20 == 0) {
      // 0 means "not begun", which works because the virtual clock is far past 0 by now.
      if (start == 0) start = e.clock.Ticks();
      // The literal is split because "b" is a hex digit: in one piece, "\x05b" would be the single
      // byte 0x5B.
      if (e.clock.Ticks() - start < 2000) e.port.Inject("\x05" "b");
    }
    bus();
  };
  ASSERT_TRUE(e.Search());
  std::vector<uint32_t> acks;
  for (const auto& f : e.port.Sent)
    if (f.Bytes == std::string("\x05!", 2)) acks.push_back(f.At);
  // 2 s at no more than 130 ms apart gives about 15. The minimum keeps the loop below from passing
  // with nothing to compare.
  ASSERT_GE(acks.size(), 12u);
  for (size_t i = 1; i < acks.size(); ++i) {
    EXPECT_GE(acks[i] - acks[i - 1], 100u) << i;
    // A search cycles every 20 ms, so an acknowledgement due at 100 ms can go out a cycle later,
    // at about 120.
    EXPECT_LE(acks[i] - acks[i - 1], 130u) << i;
  }
}

TEST(Steps, ACardMessageReportingEventsIsStillAskedAboutAfterWhatCameFirst) {
  // In the quiet waits of steps 8, 33 and 36, 1100 bytes of noise (or a
  // message of card 3 without events), then a card message reporting stored
  // events: the question is asked (and the card's events are not removed
  // before it).
  struct Row {
    // The mode picks the process to run, 8 a search and 14 an update; the step is the quiet wait
    // in which the bytes are put on the bus.
    uint8_t mode, step;
    std::string first;
  } rows[] = {{8, 8, std::string(1100, '\x80')},
              {14, 33, std::string(1100, '\x80')},
              {14, 36, std::string(1100, '\x80')},
              {14, 33, "\x03" "a"}};
  for (const Row& r : rows) {
    SCOPED_TRACE("step " + std::to_string(r.step) + ", first " + std::to_string(r.first.size()) + " bytes");
    VirtualEngine e({CardAt(1, "version=101")}, 3);
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    // The operator says no, so the card's events must stay.
    e.host.AskOperator = [&] { return ++asked, false; };
    auto bus = e.clock.OnAdvance;
    uint32_t noiseAt = 0;
    e.clock.OnAdvance = [&] {
      if (noiseAt == 0 && e.dm.Progress().Step == r.step) {
        noiseAt = e.clock.Ticks();
        e.port.Inject(r.first);
      } else if (noiseAt != 0 && e.clock.Ticks() - noiseAt == 200) {
        // Sent once, at the tick exactly 200 ms after the first bytes, so the hook must run at
        // that very tick. The split literal keeps "e" out of the hex escape.
        e.port.Inject("\x05" "e");
      }
      bus();
    };
    if (r.mode == 8) {
      ASSERT_TRUE(e.Search());
    } else {
      e.Select(1);
      // Without this the update would send no "CLS" anyway, and the check for it below would prove
      // nothing.
      e.probe.EditCard(1, [&](TCard& c) { c.ClearEvents = 1; });
      ASSERT_TRUE(e.Update());
    }
    ASSERT_NE(noiseAt, 0u);
    EXPECT_EQ(asked, 1);
    // Not checked for step 36, which comes after the removal in step 34: there "CLS" has rightly
    // been sent before the question.
    if (r.step == 33) {
      EXPECT_EQ(e.port.Card(0).Commands().count("CLS"), 0u) << "events removed without consent";
    }
  }
}

// What the front ends ask of a step number, for every number they can see.
TEST(Steps, SearchingUpdatingAndProgrammingRanges) {
  std::vector<int> searching, updating, programming, writing;
  // Covers each value a uint8_t step can hold.
  for (int s = 0; s <= 255; ++s) {
    if (IsSearching(s)) searching.push_back(s);
    if (IsUpdating(s)) updating.push_back(s);
    if (IsProgramming(s)) programming.push_back(s);
    if (IsWritingLines(s)) writing.push_back(s);
  }
  // Built in ascending order, as the loop above collects them, because the vectors are compared
  // element by element.
  std::vector<int> update = {2};
  for (int s = 14; s <= 36; ++s) update.push_back(s);
  EXPECT_EQ(searching, (std::vector<int>{8, 9, 10, 11}));
  EXPECT_EQ(updating, update) << "37 is the end; 2 (a failed card) and 32 to 36 still run";
  EXPECT_EQ(programming, (std::vector<int>{27, 28, 29, 30}));
  EXPECT_EQ(writing, (std::vector<int>{28, 29}));
  // Each mode number is also the first step of its process.
  EXPECT_EQ(kModeSearch, 8);
  EXPECT_EQ(kModeUpdate, 14);
}
