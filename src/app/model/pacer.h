#pragma once
// Spaces out a repeated piece of work (appending the log lines, repainting
// the card table) to at most once every Interval milliseconds: work asked for
// sooner waits for the rest of the interval, and all that was asked for
// meanwhile is done then, at once.
#include <cstdint>

namespace velt {

class Pacer {
 public:
  static constexpr int64_t kInterval = 30;  // milliseconds
  explicit Pacer(int64_t Interval = kInterval) : interval_(Interval) {}
  // How long to wait, at NowMs, before doing the work (0: now).
  int64_t Delay(int64_t NowMs) const {
    if (!done_) return 0;
    const int64_t since = NowMs - last_;
    return since >= interval_ || since < 0 ? 0 : interval_ - since;
  }
  // The work was done at NowMs.
  void Done(int64_t NowMs) {
    last_ = NowMs;
    done_ = true;
  }

 private:
  int64_t interval_;
  int64_t last_ = 0;
  bool done_ = false;
};

}  // namespace velt
