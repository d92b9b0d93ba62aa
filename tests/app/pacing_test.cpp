// During an update the window appends its log lines and repaints the card
// table at most every 30 ms: nothing is lost, the order is kept, and every
// state still reaches the model.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/window_fixture.h"
#include "engine/card_texts.h"

using namespace velt;
using namespace velt::testing;

TEST(WindowPacing, LogLinesFromAnotherThreadArriveInOrderInFewBatches) {
  Window w;
  int batches = 0;
  QObject::connect(w.log.Memo1, &QPlainTextEdit::textChanged, [&] { ++batches; });
  constexpr int kLines = 3000;
  std::atomic<bool> done{false};
  QElapsedTimer clock;
  clock.start();
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) {
      w.log.LogLine("line " + std::to_string(i));
      if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
  });
  // The lines arrive by themselves, without asking for them.
  const bool arrived = Window::Until(
      [&] { return done && w.log.Memo1->document()->blockCount() >= kLines; }, 30000);
  const qint64 elapsed = clock.elapsed();
  writer.join();
  ASSERT_TRUE(arrived) << w.log.Memo1->document()->blockCount();
  EXPECT_LE(batches, elapsed / 30 + 2) << "at most one batch every 30 ms over " << elapsed << " ms";
  const QStringList lines = w.log.Lines();
  ASSERT_EQ(lines.size(), kLines);
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(lines[i], QString("line %1").arg(i));
}

TEST(WindowPacing, EveryStateReachesTheModelAndTheLastOneIsDrawn) {
  Window w;
  w.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.form));
  TCard& c = w.Card(2);
  c.Present = 1;
  c.Kind = CardKind::Ours;
  w.window.ListFoundCards();
  int paints = 0;
  TStringGrid& grid = *w.form.GridVelt;
  const auto starts = grid.PaintStarts;
  grid.PaintStarts = [&] {
    ++paints;
    starts();
  };
  w.window.SetState(14);
  c.Status = 29;
  QElapsedTimer clock;
  clock.start();
  int states = 0;
  for (int line = 1; line <= 400; ++line) {
    c.LinesDone = line;
    w.window.SetState(29);
    states += w.window.Model().State() == 29;
  }
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(states, 400);
  EXPECT_LE(paints, elapsed / 30 + 2) << "over " << elapsed << " ms";
  // The last state is drawn within the interval, without another report.
  const std::string last = ProgressText(400, w.window.Firmware().Image()->Records.size());
  EXPECT_TRUE(Window::Until([&] { return w.window.Model().Grid().ShownStateText(2) == last; }, 5000))
      << w.window.Model().Grid().ShownStateText(2);
}
