#include "tools/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>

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

// How far one tick reading may lag the moment it was taken: Windows's tick
// count moves in steps of its timer interrupt (10 to 16 ms, and Wine's is
// updated on its own schedule), the steady clock on Linux by the millisecond.
#ifdef _WIN32
constexpr int64_t kTickStepMs = 17;  // a step of 15.6 ms, and rounding
#else
constexpr int64_t kTickStepMs = 1;
#endif

TEST(TickClock, CountsMillisecondsOfTheMonotonicClock) {
  using namespace std::chrono;
  // Each tick reading is bracketed by readings of the monotonic clock, so the
  // bounds hold however the threads are scheduled, give or take one step of
  // the tick count at each end.
  for (const int pauseMs : {0, 30, 150}) {
    SCOPED_TRACE(pauseMs);
    const auto outerStart = steady_clock::now();
    const uint32_t t0 = GetTicks();
    const auto innerStart = steady_clock::now();
    SleepMs(static_cast<uint32_t>(pauseMs));
    const auto innerEnd = steady_clock::now();
    const uint32_t t1 = GetTicks();
    const auto outerEnd = steady_clock::now();
    const int64_t ticks = static_cast<uint32_t>(t1 - t0);
    const int64_t atLeast = duration_cast<milliseconds>(innerEnd - innerStart).count() - kTickStepMs;
    const int64_t atMost = duration_cast<milliseconds>(outerEnd - outerStart).count() + kTickStepMs;
    EXPECT_GE(ticks, atLeast);
    EXPECT_LE(ticks, atMost);
  }
}
