#pragma once
// Spaces out a repeated piece of work (appending the log lines, repainting
// the card table) to at most once every Interval milliseconds: work asked for
// sooner waits for the rest of the interval, and all that was asked for
// meanwhile is done then, at once. Work that was told how long it took is
// spaced further when it takes long: at least kSpread times its last
// duration, so that it never holds the UI thread more than a fifth of the
// time (a log's text area whose appends grow slower with its text).
#include <algorithm>
#include <cstdint>

namespace velt {

class Pacer {
 public:
  static constexpr int64_t kInterval = 30;  // milliseconds
  static constexpr int64_t kSpread = 4;
  explicit Pacer(int64_t Interval = kInterval) : interval_(Interval), wait_(Interval) {}
  // How long to wait, at NowMs, before doing the work (0: now).
  int64_t Delay(int64_t NowMs) const {
    if (!done_) return 0;
    const int64_t since = NowMs - last_;
    return since >= wait_ || since < 0 ? 0 : wait_ - since;
  }
  // The work was done at NowMs, having taken TookMs.
  void Done(int64_t NowMs, int64_t TookMs = 0) {
    last_ = NowMs;
    done_ = true;
    wait_ = std::max(interval_, kSpread * TookMs);
  }

 private:
  int64_t interval_, wait_;
  int64_t last_ = 0;
  bool done_ = false;
};

}  // namespace velt
