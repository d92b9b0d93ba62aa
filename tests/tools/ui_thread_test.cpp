#include "tools/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velt;

TEST(QueueUiThread, RunAndWaitRunsOnTheUiThreadAndWaits) {
  QueueUiThread ui;
  const auto uiId = std::this_thread::get_id();
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  bool result = false;
  std::thread worker([&] {
    result = ui.RunAndWait([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  // Not run, and the caller still waiting, until the UI thread pumps.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  EXPECT_TRUE(ui.PumpUntil([&] { return returned.load(); }, 5000));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranOn, uiId);
  // On the UI thread itself it runs at once.
  bool inline_ = false;
  EXPECT_TRUE(ui.RunAndWait([&] { inline_ = true; }));
  EXPECT_TRUE(inline_);
}

TEST(QueueUiThread, ShutdownReleasesWaitersUnrun) {
  QueueUiThread ui;
  std::atomic<int> ran{0};
  std::atomic<int> released{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; ++i)
    ts.emplace_back([&] {
      if (!ui.RunAndWait([&] { ++ran; })) ++released;
    });
  ui.PumpUntil([] { return false; }, 1);  // maybe some have been queued by now
  const int early = ran;
  ui.Shutdown();
  for (auto& t : ts) t.join();
  EXPECT_EQ(ran + released, 3);
  EXPECT_EQ(ran, early);
}

// A UI thread that waits for a thread which itself waits for the UI thread
// runs the queue meanwhile, in the order the work was given.
TEST(QueueUiThread, ServeUntilRunsTheQueueInOrderWhileWaiting) {
  QueueUiThread ui;
  std::vector<int> order;
  std::atomic<bool> finished{false};
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      ui.Post([&order, i] { order.push_back(2 * i); });
      ui.RunAndWait([&order, i] { order.push_back(2 * i + 1); });
    }
    finished = true;
  });
  ui.ServeUntil([&] { return finished.load(); });
  other.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}
