// GetTicks is a system call: it lives in the system file (system_*.cpp).
#include "tools/tick_clock.h"

#include <chrono>
#include <thread>

namespace velt {

void SleepMs(uint32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

SystemClock& SystemClock::Instance() {
  static SystemClock clock;
  return clock;
}

}  // namespace velt
