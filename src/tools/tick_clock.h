#pragma once
// The millisecond tick clock, and the clock seam through which the engine
// reads time and pauses (tests give it a virtual clock).
#include <cstdint>

namespace velt {

// Milliseconds of a monotonic clock, as an unsigned 32-bit value that wraps
// after about 49.7 days. Differences are taken modulo 2^32.
uint32_t GetTicks();

// Sleeps the calling thread.
void SleepMs(uint32_t Ms);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Ticks() = 0;
  virtual void Sleep(uint32_t Ms) = 0;
};

// The real clock: GetTicks and SleepMs.
class SystemClock final : public Clock {
 public:
  uint32_t Ticks() override { return GetTicks(); }
  void Sleep(uint32_t Ms) override { SleepMs(Ms); }
  static SystemClock& Instance();
};

}  // namespace velt
