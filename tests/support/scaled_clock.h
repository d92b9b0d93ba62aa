#pragma once
// Real time, run faster: the engine's milliseconds pass Factor times as fast,
// so that its seconds-long waits (quiet bus, port re-opens) take a fraction of
// the time in end-to-end tests, while the port and the cards run in real time.
#include <chrono>
#include <thread>

#include "tools/tick_clock.h"

namespace velt::testing {

class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(unsigned Factor) : factor_(Factor), start_(std::chrono::steady_clock::now()) {}
  uint32_t Ticks() override {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
    return static_cast<uint32_t>(us.count() * factor_ / 1000) + 1'000'000u;
  }
  void Sleep(uint32_t Ms) override {
    std::this_thread::sleep_for(std::chrono::microseconds(uint64_t{Ms} * 1000 / factor_));
  }

 private:
  unsigned factor_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace velt::testing
