// Where the log window's text area and CLS lie for its size.
#include "app/model/log_layout.h"

#include <gtest/gtest.h>

using namespace velt;

TEST(LogLayout, TheButtonKeepsToTheTopRightAboveTheText) {
  struct Case {
    int width, height;
    LayoutRect text, clear;
  } cases[] = {
      {870, 640, {0, 31, 870, 609}, {792, 3, 75, 25}},
      {1200, 900, {0, 31, 1200, 869}, {1122, 3, 75, 25}},
      {81, 91, {0, 31, 81, 60}, {3, 3, 75, 25}},  // the least size: the button fills the band's width
      {40, 20, {0, 31, 40, 0}, {3, 3, 75, 25}},   // narrower still: at the left edge, never off it
  };
  for (const Case& c : cases) {
    const LogLayout l = LogWindowLayout(c.width, c.height, kLogButtonWidth, kLogButtonHeight, kLogMargin);
    EXPECT_EQ(l.Text, c.text) << c.width << " by " << c.height;
    EXPECT_EQ(l.Clear, c.clear) << c.width << " by " << c.height;
  }
  EXPECT_EQ(kLogMinWidth, 81);
  EXPECT_EQ(kLogMinHeight, 91);
}

TEST(LogLayout, ScaledSizesAreLaidOutAlike) {
  const LogLayout l = LogWindowLayout(1740, 1280, 150, 50, 6);
  EXPECT_EQ(l.Clear, (LayoutRect{1584, 6, 150, 50}));
  EXPECT_EQ(l.Text, (LayoutRect{0, 62, 1740, 1218}));
}
