// What reaches the window around the end of a process: the worker runs on a
// thread of its own (in virtual time), this thread serves the window's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/worker.h"

using namespace velt;
using namespace velt::testing;

namespace {

// The window's queue, in which the operator's click can land just before a
// report that the worker queues, and from which a test can hold back what
// the worker queues until it releases it.
class WindowQueue final : public QueueUiThread {
 public:
  void Post(std::function<void()> Fn) override {
    if (!clicked_ && ClickBefore && ClickBefore()) {
      clicked_ = true;
      QueueUiThread::Post(Click);
    }
    if (HoldBack && HoldBack()) {
      std::lock_guard lock(m_);
      held_.push_back(std::move(Fn));
      return;
    }
    QueueUiThread::Post(std::move(Fn));
  }
  // Queues what was held back, in the order it came.
  void Release() {
    std::vector<std::function<void()>> held;
    {
      std::lock_guard lock(m_);
      held.swap(held_);
    }
    for (auto& fn : held) QueueUiThread::Post(std::move(fn));
  }
  size_t Held() {
    std::lock_guard lock(m_);
    return held_.size();
  }

  std::function<bool()> ClickBefore;  // asked on the worker's thread at each post
  std::function<void()> Click;
  std::function<bool()> HoldBack;     // asked on the worker's thread at each post

 private:
  std::atomic<bool> clicked_{false};
  std::mutex m_;
  std::vector<std::function<void()>> held_;
};

// The engine with its worker on a thread of its own.
struct ThreadedEngine : BasicVirtualEngine<WindowQueue> {
  using BasicVirtualEngine::BasicVirtualEngine;
  ~ThreadedEngine() { dm.Shutdown(); }
  // Starts the process on the worker's thread and serves the window's queue
  // until the worker has ended.
  bool Run(uint8_t mode) {
    if (!(mode == kModeUpdate ? dm.StartUpdate(kBusDevice, image.Image) : dm.StartSearch(kBusDevice))) return false;
    const bool ended = ui.PumpUntil([&] { return !dm.Busy(); }, 120000);
    dm.WaitForWorker();
    ui.Pump();
    return ended;
  }
};

}  // namespace

TEST(Reports, NothingReachesTheWindowAfterAbortNotEvenWhatWasQueuedBefore) {
  struct Row {
    const char* name;
    uint8_t mode;
    uint8_t stepAtPost;  // the click lands before the first report queued in this step
    bool waitInClick;    // the click also waits for the worker (as closing the window does)
    bool question;       // the card holds events: the question is due in step 33
  };
  const Row rows[] = {
      {"search, before state 10", 8, 10, false, false},
      {"search, before state 10, waiting for the worker", 8, 10, true, false},
      {"update, before state 37", 14, 37, false, false},
      {"update, before state 37, waiting for the worker", 14, 37, true, false},
      {"update, before a line's state 29", 14, 29, false, false},
      {"update, before the events question", 14, 33, false, true},
      {"update, before the events question, waiting for the worker", 14, 33, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ThreadedEngine e({CardAt(1, row.question ? "events,version=101" : "version=102")}, 5);
    e.Select(1);
    e.probe.EditCard(1, [&](TCard& c) { c.ClearEvents = row.question ? 1 : 0; });
    int asked = 0;
    e.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e.host.AskOperator = [&] { return ++asked, true; };
    size_t atClick = 0;
    bool clicked = false;
    e.ui.ClickBefore = [&] { return e.dm.Progress().Step == row.stepAtPost; };
    e.ui.Click = [&] {
      clicked = true;
      atClick = e.host.States().size();
      e.probe.breakProc();
      if (row.waitInClick) e.dm.WaitForWorker();
    };
    ASSERT_TRUE(e.Run(row.mode));
    ASSERT_TRUE(clicked);
    EXPECT_EQ(e.host.States().size(), atClick) << "a state reached the window after the Abort";
    EXPECT_EQ(e.host.EndMessage(), "");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(e.port.Card(0).Commands().count("CLS"), 0u);
  }
}

TEST(Reports, ReportsQueuedWhenTheWorkerIsDeletedStillArrive) {
  // The UI thread waits for the worker without pumping its queue itself:
  // the reports of acknowledged lines, queued without waiting, arrive all the
  // same and in the order given (every 29 before the end's 37), and none
  // touches the worker once WaitForWorker has deleted it.
  ThreadedEngine e({CardAt(1)}, 8);
  e.Select(1);
  ASSERT_TRUE(e.dm.StartUpdate(kBusDevice, e.image.Image));
  e.dm.WaitForWorker();
  ASSERT_FALSE(e.dm.Busy());
  // The heap hands the worker's memory out again before the queue runs.
  std::vector<std::unique_ptr<char[]>> reuse;
  for (int i = 0; i < 8; ++i) {
    reuse.emplace_back(new char[sizeof(TMyThr)]);
    std::memset(reuse.back().get(), 0xA5, sizeof(TMyThr));
  }
  e.ui.Pump();
  EXPECT_EQ(e.Count(29), static_cast<int>(e.image.Lines.size()) - 1);
  EXPECT_EQ(e.Count(37), 1);
  EXPECT_EQ(e.host.States().back(), 37) << "a line's report came after the end";
}

TEST(Reports, ALinesReportStillQueuedAfterTheWorkerIsDeletedArrives) {
  // The worker queues a line's report without waiting, then a failure
  // escapes the next step and the worker ends: WaitForWorker may find it
  // ended before the UI thread has run the report, and deletes it. Here
  // the report is held back until then.
  ThreadedEngine e({CardAt(1)}, 8);
  e.Select(1);
  e.ui.HoldBack = [&] { return e.dm.Progress().Step == kStepLineAcked; };
  e.host.OnLog = [&](const std::string& line) {
    if (e.ui.Held() > 0 && line.rfind("progLn()", 0) == 0) throw std::runtime_error("a step failed");
  };
  ASSERT_TRUE(e.dm.StartUpdate(kBusDevice, e.image.Image));
  e.dm.WaitForWorker();
  ASSERT_FALSE(e.dm.Busy());
  ASSERT_EQ(e.ui.Held(), 1u);
  EXPECT_EQ(e.Count(kStepLineAcked), 0);
  // The heap hands the worker's memory out again before the report runs.
  std::vector<std::unique_ptr<char[]>> reuse;
  for (int i = 0; i < 8; ++i) {
    reuse.emplace_back(new char[sizeof(TMyThr)]);
    std::memset(reuse.back().get(), 0xA5, sizeof(TMyThr));
  }
  e.ui.Release();
  e.ui.Pump();
  EXPECT_EQ(e.Count(kStepLineAcked), 1);
  EXPECT_EQ(e.host.States().back(), kStepLineAcked);
}

// Holds the calling thread until Done() or 10 s of real time: a worker held
// so can never hang a test whose front end waits for it where it must not
// (the test then fails its checks instead).
void HoldUntil(const std::function<bool()>& Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

TEST(Reports, AnAbortInTheSearchsThirdPassEndsItWithinOnePollAndTheNextProcessIsQueuedBehindIt) {
  // Abort during search pass 3, then Update at once: the pass ends at its
  // next look at the stop flag, its worker closes and rests the port, and
  // the update begins on a worker of its own, within a second of the Abort;
  // the pass's end (12) never shows, and the update runs as usual. The old
  // worker is held in pass 3 until the Abort has been given, and again until
  // Update has been pressed: neither waits for it on this thread.
  std::atomic<bool> inPass3{false}, updatePressed{false};
  std::atomic<uint32_t> abortedAt{0}, updateBegunAt{0};
  ThreadedEngine e({CardAt(1, "version=102")}, 4);
  auto bus = e.clock.OnAdvance;
  e.clock.OnAdvance = [&] {
    if (!inPass3 && e.dm.Progress().Step == kStepSearchPass3) {
      inPass3 = true;
      HoldUntil([&] { return e.probe.AbortRequested(); });
      abortedAt = e.clock.Ticks();
      HoldUntil([&] { return updatePressed.load(); });
    }
    bus();
  };
  e.host.OnLog = [&](const std::string& line) {
    if (line == "startProc(): Start process" && inPass3) updateBegunAt = e.clock.Ticks();
  };
  ASSERT_TRUE(e.dm.StartSearch(kBusDevice));
  ASSERT_TRUE(e.ui.PumpUntil([&] { return inPass3.load(); }, 60000));
  // Neither the Abort nor the start touches the port or lets time pass on
  // this thread: the held worker closes and rests the port once let go.
  const uint32_t clicked = e.clock.Ticks();
  e.dm.Abort();
  ASSERT_TRUE(e.dm.StartUpdate(kBusDevice, e.image.Image));
  EXPECT_TRUE(e.dm.Busy());
  EXPECT_TRUE(e.port.IsOpen());
  EXPECT_EQ(e.clock.Ticks(), clicked);
  updatePressed = true;
  ASSERT_TRUE(e.ui.PumpUntil([&] { return !e.dm.Busy(); }, 120000));
  e.dm.WaitForWorker();
  e.ui.Pump();
  EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{8, 10, 14, 15, 22, 23, 27, 28, 29, 29, 29, 31, 36, 37}));
  const auto log = e.host.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "kon szukajPoBoot()"), 0) << "pass 3 ran to its end";
  ASSERT_NE(updateBegunAt.load(), 0u);
  EXPECT_LT(updateBegunAt - abortedAt, 1000u) << "the update began this long after the Abort";
  // The search's worker closed the port and rested it before the update opened it.
  std::optional<uint32_t> closed;
  for (const auto& c : e.port.OpensAndCloses) {
    if (c.At < abortedAt) continue;
    if (c.What == PortAction::Close) {
      closed = c.At;
    } else {
      ASSERT_TRUE(closed) << "the port was opened again without being closed";
      EXPECT_GE(c.At - *closed, kPortRestMs);
      break;
    }
  }
  EXPECT_TRUE(SameBytes(e.port.Card(0).Memory().Segments(), e.image.Data.Segments()));
  EXPECT_EQ(e.host.EndMessage(), "Updating completed successfully.");
}

TEST(Reports, AnUpdateAbortedWhileQueuedBehindTheOneBeforeNeverBeganAndSaysSo) {
  // Card 1 is written; while the worker reads its version back, Update is
  // pressed again (queued behind it) and aborted at once: that update never
  // begins, and every ticked card reads not started, not what the update
  // before left of it.
  std::atomic<bool> asked{false}, pressed{false};
  ThreadedEngine e({CardAt(1)}, 4);
  e.Select(1);
  e.host.OnUpdateEnded = [](const UpdateEnd&) { return true; };
  auto bus = e.clock.OnAdvance;
  e.clock.OnAdvance = [&] {
    if (!asked && !e.port.Sent.empty() && e.port.Sent.back().Bytes == std::string("\x01VRZ", 4)) {
      asked = true;
      HoldUntil([&] { return pressed.load(); });
    }
    bus();
  };
  ASSERT_TRUE(e.dm.StartUpdate(kBusDevice, e.image.Image));
  ASSERT_TRUE(e.ui.PumpUntil([&] { return asked.load(); }, 60000));
  EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Outcomes[1].Result), static_cast<int>(CardResult::Updated));
  ASSERT_TRUE(e.dm.StartUpdate(kBusDevice, e.image.Image));
  e.dm.Abort();
  EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Ending), static_cast<int>(ProcessEnd::NotStarted));
  EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Outcomes[1].Result), static_cast<int>(CardResult::NotStarted));
  pressed = true;
  ASSERT_TRUE(e.ui.PumpUntil([&] { return !e.dm.Busy(); }, 60000));
  e.dm.WaitForWorker();
  e.ui.Pump();
  EXPECT_EQ(static_cast<int>(e.dm.LastProcess().Ending), static_cast<int>(ProcessEnd::NotStarted));
  EXPECT_EQ(e.dm.Cards().Card(1).Status, kStepQuietNext) << "the queued update never began";
}

TEST(Reports, ThePortRestsHalfASecondAfterEveryCloseBeforeItIsOpenedAgain) {
  // The engine closes the port for a failed card (2) and at the end of an
  // update (37), before each card (14), on its way into a boot
  // loader and back to the application's settings (32), and in the search
  // to bring a card out of its boot loader. The next opening is the
  // engine's, or the next process's. A search, an update with a card that
  // fails, the updated card's version read back twice, and the next update.
  ThreadedEngine e({CardAt(1, "version=101"), CardAt(2, "boot-version=8"), CardAt(3, "boot")}, 4);
  ASSERT_TRUE(e.Run(kModeSearch));
  ASSERT_EQ(e.dm.Cards().Card(3).Present, 1) << "found in its boot loader";
  ASSERT_TRUE(e.Run(kModeUpdate));
  ASSERT_EQ(e.dm.Cards().Card(2).Status, kStepFailed);
  ASSERT_EQ(e.dm.Cards().Card(1).Status, kStepQuietNext);
  // velt-flash then asks each updated card for its version, one after the
  // other, each time opening and closing the port.
  ASSERT_TRUE(e.probe.ReadAppVersion(1));
  ASSERT_TRUE(e.probe.ReadAppVersion(1));
  ASSERT_TRUE(e.Run(kModeUpdate));
  const auto& calls = e.port.OpensAndCloses;
  int reopened = 0;
  std::optional<uint32_t> closed;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].What == PortAction::Close) {
      closed = calls[i].At;
    } else if (closed) {
      EXPECT_GE(calls[i].At - *closed, kPortRestMs) << "opening " << i << " of the port's opens and closes";
      ++reopened;
    }
  }
  EXPECT_GE(reopened, 10);
}

TEST(Reports, AFailedCardAndTheEndReachTheFrontEndWithThePortClosedHalfASecond) {
  // The engine closes its port for a failed card (2) and at the end of an
  // update (37) and rests it half a second on its own clock before the
  // front end hears of either; the card after a failed one is updated all
  // the same, on the device the update was given.
  struct Row {
    const char* name;
    std::vector<sim::CardConfig> cards;
    std::vector<uint8_t> ends;      // the 2s and 37s reported, in order
    std::vector<uint8_t> statuses;  // of the cards at addresses 1, 2, ...
  };
  const Row rows[] = {
      {"one card updated", {CardAt(1)}, {kStepUpdateEnd}, {kStepQuietNext}},
      {"a failed card, then one updated",
       {CardAt(1, "boot-version=8"), CardAt(2)},
       {kStepFailed, kStepUpdateEnd},
       {kStepFailed, kStepQuietNext}},
      {"two failed cards, then one updated",
       {CardAt(1, "silent"), CardAt(2, "no-answer=12"), CardAt(3)},
       {kStepFailed, kStepFailed, kStepUpdateEnd},
       {kStepFailed, kStepFailed, kStepQuietNext}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualEngine e(row.cards, 6);
    for (size_t a = 1; a <= row.cards.size(); ++a) e.Select(static_cast<int>(a));
    std::vector<uint8_t> ends;
    e.host.OnState = [&](uint8_t n) {
      if (n != kStepFailed && n != kStepUpdateEnd) return;
      ends.push_back(n);
      EXPECT_FALSE(e.port.IsOpen()) << "state " << int{n};
      ASSERT_FALSE(e.port.OpensAndCloses.empty());
      EXPECT_EQ(e.port.OpensAndCloses.back().What, PortAction::Close) << "state " << int{n};
      EXPECT_GE(e.clock.Ticks() - e.probe.StepStart(), kPortRestMs) << "state " << int{n};
    };
    ASSERT_TRUE(e.Update());
    EXPECT_EQ(ends, row.ends);
    for (size_t a = 1; a <= row.cards.size(); ++a)
      EXPECT_EQ(e.dm.Cards().Card(static_cast<int>(a)).Status, row.statuses[a - 1]) << a;
    EXPECT_TRUE(SameBytes(e.port.Card(row.cards.size() - 1).Memory().Segments(), e.image.Data.Segments()));
    for (const PortAction& p : e.port.OpensAndCloses) EXPECT_EQ(p.Device, kBusDevice);
  }
}

TEST(Reports, ThePortsTrialOpeningRunsOnAWorkerAndAProcessStartedMeanwhileFollowsIt) {
  // The trial opens the port, closes it and rests it, then tells the
  // front end; a search started during the rest neither waits on this
  // thread nor is lost: it begins once the trial has ended.
  struct Row {
    const char* name;
    bool opens;
  } rows[] = {{"a port that opens", true}, {"a port that does not open", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ThreadedEngine e({CardAt(1, "version=102")}, 4);
    e.port.OpenWorks = row.opens;
    std::atomic<bool> resting{false}, searchPressed{false};
    auto bus = e.clock.OnAdvance;
    e.clock.OnAdvance = [&] {
      // The first millisecond that passes is the trial's rest (or, for a
      // port that does not open, the search's first pause).
      if (!resting) {
        resting = true;
        HoldUntil([&] { return searchPressed.load(); });
      }
      bus();
    };
    std::vector<std::pair<std::string, bool>> tried;
    std::optional<uint32_t> toldAt;
    size_t statesWhenTold = 0;
    e.host.OnPortTried = [&](const std::string& port, bool opened) {
      tried.emplace_back(port, opened);
      toldAt = e.clock.Ticks();
      statesWhenTold = e.host.States().size();
    };
    const uint32_t from = e.clock.Ticks();
    e.dm.StartPortTrial(kBusDevice);
    if (row.opens) {
      ASSERT_TRUE(e.ui.PumpUntil([&] { return resting.load(); }, 10000));
    }
    EXPECT_TRUE(e.dm.StartSearch(kBusDevice));
    searchPressed = true;
    ASSERT_TRUE(e.ui.PumpUntil([&] { return !e.dm.Busy(); }, 120000));
    e.dm.WaitForWorker();
    e.ui.Pump();
    ASSERT_EQ(tried, (std::vector<std::pair<std::string, bool>>{{kBusDevice, row.opens}}));
    EXPECT_EQ(statesWhenTold, 0u) << "told before the search began";
    if (row.opens) {
      ASSERT_GE(e.port.OpensAndCloses.size(), 3u);
      EXPECT_EQ(e.port.OpensAndCloses[0].What, PortAction::Open);
      EXPECT_EQ(e.port.OpensAndCloses[1].What, PortAction::Close);
      EXPECT_GE(*toldAt - e.port.OpensAndCloses[1].At, kPortRestMs) << "told before the port's rest";
      EXPECT_GE(e.port.OpensAndCloses[2].At - e.port.OpensAndCloses[1].At, kPortRestMs);
      EXPECT_EQ(e.host.States(), (std::vector<uint8_t>{8, 10, 12}));
      EXPECT_EQ(e.dm.Cards().Card(1).Present, 1);
    } else {
      EXPECT_EQ(*toldAt, from) << "no rest after a port that did not open";
      EXPECT_TRUE(e.host.States().empty());
      EXPECT_EQ(e.host.NotStarted(), 1) << "the search queued behind the trial did not begin, and said so";
    }
  }
}
