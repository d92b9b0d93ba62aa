#include "tools/tick_clock.h"

#include <gtest/gtest.h>

using namespace velt;

TEST(TickClock, AdvancesAndDifferencesSurviveTheWrap) {
  const uint32_t a = GetTicks();
  SleepMs(20);
  const uint32_t b = GetTicks();
  EXPECT_GE(static_cast<uint32_t>(b - a), 15u);
  const uint32_t beforeWrap = 0xFFFFFFF0u, afterWrap = 0x10u;
  EXPECT_LT(afterWrap, beforeWrap);
  EXPECT_EQ(static_cast<uint32_t>(afterWrap - beforeWrap), 0x20u);
}
