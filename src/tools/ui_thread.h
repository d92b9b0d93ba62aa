#pragma once
// "Run this on the UI thread and wait until it has run": the one way in which
// the serial port's event thread and the engine's worker reach the thread that
// owns the windows (or, without windows, the thread that pumps a queue).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velt {

class UiThread {
 public:
  virtual ~UiThread() = default;
  // Queues Fn to run on the UI thread and returns at once. Work that is
  // dropped unrun (the UI side shutting down) is destroyed unrun.
  virtual void Post(std::function<void()> Fn) = 0;
  // True when called on the UI thread.
  virtual bool IsUiThread() const = 0;
  // Runs Fn on the UI thread and returns when it has run. Called on the UI
  // thread itself, it runs Fn at once. Returns false when Fn was dropped.
  bool RunAndWait(std::function<void()> Fn);
};

// A plain queue for front ends without an event loop of their own (the
// command line, tests): the thread that created it is the UI thread and runs
// queued work whenever it calls Pump or PumpUntil.
class QueueUiThread final : public UiThread {
 public:
  QueueUiThread();
  ~QueueUiThread() override;
  void Post(std::function<void()> Fn) override;
  bool IsUiThread() const override;

  // Runs the work queued now; returns how many items ran.
  int Pump();
  // Runs queued work until Done() is true or TimeoutMs has passed (then
  // false). Done is checked after each item and at least every 10 ms.
  bool PumpUntil(const std::function<bool()>& Done, uint32_t TimeoutMs);
  // From now on, work is dropped instead of queued, and waiting callers are
  // released (RunAndWait returns false).
  void Shutdown();

 private:
  std::thread::id owner_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool shutdown_ = false;
};

}  // namespace velt
