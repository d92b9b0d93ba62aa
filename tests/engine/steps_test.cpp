// Time-outs, resends and the bus-quiet wait, in virtual time.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

namespace {

struct Row {
  uint8_t step;
  uint32_t limit, interval;
  uint8_t fail;
  bool boot;       // boot loader line settings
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
    e.dm.CurAddr = 5;
    e.dm.Cards[5].ClearEvents = 1;
    if (r.boot) e.dm.SetBootLine(cbr57600, true);
    else {
      e.dm.SetAppLine();
      e.port.Open();
    }
    e.dm.SetStep(r.step);
    const uint32_t t0 = e.clock.Ticks();
    while (e.dm.GetStep() == r.step && e.clock.Ticks() - t0 < r.limit + 1000) {
      e.dm.DispatchStep();
      e.clock.Sleep(2);
    }
    EXPECT_EQ(e.dm.GetStep(), r.fail);
    EXPECT_EQ(e.dm.Cards[5].Status, r.fail);
    const uint32_t failedAt = e.clock.Ticks() - t0;
    EXPECT_GT(failedAt, r.limit);
    EXPECT_LE(failedAt, r.limit + 110);

    const auto& sent = e.port.Sent;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LE(sent[0].At - t0, 2u) << "the first frame of a step leaves at once";
    for (size_t i = 1; i < sent.size(); ++i) {
      const uint32_t gap = sent[i].At - sent[i - 1].At;
      EXPECT_GE(gap, r.interval);
      EXPECT_LE(gap, r.interval + 4);
      EXPECT_EQ(sent[i].Bytes == sent[0].Bytes, r.sameFrame) << i;
      EXPECT_EQ(sent[i].Baud, r.boot ? 57600u : 4800u);
    }
    EXPECT_EQ(sent.size(), r.limit / r.interval + 1);
  }
}

TEST(Steps, TimeOutsWorkAcrossTheTickWrap) {
  VirtualEngine e({});
  e.dm.SetStep(21);
  e.dm.StepStart = 0xFFFFFF00u;  // 256 ms before the wrap
  e.dm.LastSend = 0xFFFFFF00u;
  // Virtual now is 1000000: over 1 000 256 ms later, past the limit.
  EXPECT_TRUE(e.dm.CheckTimeOut(10000, 1000, 2));
  EXPECT_EQ(e.dm.GetStep(), 2);
  e.dm.SetStep(21);
  e.dm.StepStart = e.dm.LastSend = e.clock.Ticks() - 10;
  EXPECT_TRUE(e.dm.CheckTimeOut(10000, 1000, 2)) << "wait: sent 10 ms ago";
  e.dm.LastSend = e.clock.Ticks() - 1000;
  EXPECT_FALSE(e.dm.CheckTimeOut(10000, 1000, 2)) << "send: the interval has passed";
  EXPECT_FALSE(e.dm.CheckTimeOut(10000, 0, 2));
  EXPECT_EQ(e.dm.GetStep(), 21);
}

TEST(Steps, BusQuietWaitAcknowledgesAndAsksOnlyOnceAndOnlyForEvents) {
  // A chatty card (letter "a" every second) keeps the bus busy for ever and
  // is acknowledged each time, without a question.
  {
    VirtualEngine e({CardAt(3, "chatty")});
    e.dm.SetAppLine();
    e.port.Open();
    e.dm.SetStep(8);
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    bool ask = true;
    const uint32_t t0 = e.clock.Ticks();
    while (e.clock.Ticks() - t0 < 20000) ASSERT_FALSE(e.dm.WaitBusQuiet(ask));
    EXPECT_EQ(asked, 0);
    EXPECT_GE(e.port.Card(0).Commands().at("ack"), 15);
  }
  // A card with stored events: asked once, then quiet 5 s after the last ack.
  {
    VirtualEngine e({CardAt(3, "events"), CardAt(4, "events")});
    e.dm.SetAppLine();
    e.port.Open();
    e.dm.SetStep(8);
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    bool ask = true;
    uint32_t lastAck = 0;
    while (!e.dm.WaitBusQuiet(ask)) {
      if (!e.port.Sent.empty()) lastAck = e.port.Sent.back().At;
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
