// The Win32 window end to end under Wine: a search and an update through a
// COM port that Wine maps to a simulated bus (VELT_TEST_WINDOW_COM, with a
// card holding events at 0 and a card at 5); only the card at 0 is ticked.
// The simulator's report is checked by the script that started it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "win32_window_fixture.h"

using namespace velt;
using namespace velt::testing;

TEST(Win32WindowEndToEnd, SearchTickAndUpdateThroughACOMPort) {
  const char* port = std::getenv("VELT_TEST_WINDOW_COM");
  if (!port || std::string(port).rfind("COM", 0) != 0)
    GTEST_SKIP() << "VELT_TEST_WINDOW_COM names no COM port with the simulated bus behind it";
  // C=n preselects COMn, as the operator's shortcut on the command line.
  Win32Window w({"C=" + std::string(port + 3)}, {{port, "Simulated bus"}});
  ASSERT_TRUE(w.loaded);
  w.boxes.answer = true;  // yes to the events question
  w.form.Show();
  EXPECT_EQ(w.window.Model().PortName(), port);
  const auto logged = [&](const std::string& Line) {
    const std::vector<std::string> lines = w.log.Lines();
    return std::find(lines.begin(), lines.end(), Line) != lines.end();
  };
  // The trial opening runs on the engine's worker and says how it went.
  ASSERT_TRUE(w.Until([&] { return logged("Opened COM " + std::string(port)) && !w.window.Engine().Busy(); }, 20000));
  EXPECT_TRUE(w.window.Model().PortOk());

  w.Click(kButSzukaj);
  ASSERT_FALSE(w.boxes.messages.empty());
  EXPECT_EQ(w.boxes.messages[0],
            "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!");
  ASSERT_TRUE(w.Until([&] { return w.boxes.messages.size() >= 2; }, 60000))
      << "the search hint; state " << int(w.State());
  EXPECT_EQ(w.State(), 12);
  EXPECT_EQ(w.boxes.messages[1].rfind("If the base card", 0), 0u) << w.boxes.messages[1];
  ASSERT_GE(w.boxes.questions.size(), 1u);
  EXPECT_EQ(w.boxes.questions[0], kEventsQuestion);
  EXPECT_EQ(w.window.Model().Grid().Address(1), 0);
  EXPECT_EQ(w.window.Model().Grid().Address(2), 5);
  EXPECT_TRUE(w.Enabled(kButProg));
  w.Screenshot("win32-after-search");

  // Only the card at 0 is to be updated: both unticked, 0 ticked again, by
  // presses on their boxes.
  w.ClickCell(0, 2);
  w.ClickCell(0, 1);
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(false));
  EXPECT_EQ(w.Cell(0, 2).GlyphCode, CardGridModel::BoxGlyph(false));
  w.ClickCell(0, 1);
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(true));

  const std::string elapsedBefore = w.StatusText(1);
  w.Click(kButProg);
  // Wine's port waits make each line slow: minutes, not seconds.
  bool shot = false;
  std::string elapsedDuring;
  ASSERT_TRUE(w.Until(
      [&] {
        if (!shot && w.window.Engine().Cards().Card(0).LinesDone >= 200) {
          shot = true;
          // Seconds into the update: the elapsed time has ticked on (its
          // timer's messages are not crowded out by the engine's).
          elapsedDuring = w.StatusText(1);
          w.Screenshot("win32-during-update");
        }
        return w.boxes.messages.size() >= 3;
      },
      600000))
      << "the end message; state " << int(w.State());
  EXPECT_TRUE(elapsedDuring.starts_with("00:") && elapsedDuring != elapsedBefore)
      << "before: " << elapsedBefore << ", during: " << elapsedDuring;
  EXPECT_EQ(w.boxes.messages[2], "Updating completed successfully.");
  EXPECT_EQ(w.State(), 37);
  EXPECT_EQ(w.Cell(3, 1).Text, "Updating completed");
  EXPECT_EQ(w.Cell(3, 2).Text, "") << "not ticked: not updated";
  // The card written is asked for its version on the engine's worker after
  // the end: its cell shows the image's as the answer comes (the search
  // showed the card's 1.01); the other keeps what the search saw.
  ASSERT_TRUE(w.Until([&] { return !w.window.Engine().Busy(); }, 60000)) << "the read-back";
  w.Settle();
  EXPECT_EQ(w.window.Cell(2, 1, w.window.Snapshot()).Text.rfind("v " + w.window.Header().Version + " ", 0), 0u)
      << w.window.Cell(2, 1, w.window.Snapshot()).Text;
  EXPECT_EQ(w.window.Cell(2, 2, w.window.Snapshot()).Text.rfind("v 1.01 ", 0), 0u);
  EXPECT_TRUE(w.Enabled(kButSzukaj));
  EXPECT_TRUE(w.Enabled(kButProg));
  EXPECT_FALSE(w.Enabled(kButStop));
}
