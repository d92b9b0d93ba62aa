#pragma once
// The millisecond tick clock, and the clock seam through which the engine
// reads time and pauses (tests give it a virtual clock).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velt {

// Lets one thread sleep until another has news for it.
class WakeSignal {
 public:
  void Wake() {
    {
      std::lock_guard lock(m_);
      woken_ = true;
    }
    cv_.notify_all();
  }
  // Sleeps up to Ms or until Wake; a Wake that came before counts.
  void WaitFor(uint32_t Ms) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// Milliseconds of a monotonic clock, as an unsigned 32-bit value that wraps
// after about 49.7 days (on Windows the system's GetTickCount, on Linux the
// steady clock). Differences are taken modulo 2^32.
uint32_t GetTicks();

// Sleeps the calling thread.
void SleepMs(uint32_t Ms);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Ticks() = 0;
  virtual void Sleep(uint32_t Ms) = 0;
  // Sleeps up to Ms, or less when woken. Clocks that are not the real one
  // sleep the whole time, so that virtual time stays deterministic.
  virtual void SleepOrWake(uint32_t Ms, WakeSignal&) { Sleep(Ms); }
};

// The real clock: GetTicks and SleepMs.
class SystemClock final : public Clock {
 public:
  uint32_t Ticks() override { return GetTicks(); }
  void Sleep(uint32_t Ms) override { SleepMs(Ms); }
  void SleepOrWake(uint32_t Ms, WakeSignal& W) override { W.WaitFor(Ms); }
  static SystemClock& Instance();
};

}  // namespace velt
