#pragma once
// "Run this on the UI thread and wait until it has run": the one way in which
// the serial port's event thread and the engine's worker reach the thread that
// owns the windows (or, without windows, the thread that pumps a queue).
//
// All work goes through one queue, in the order it was given. The platform's
// event loop is only asked to run the queue (Wake); a UI thread that has to
// wait for another thread, which may itself be waiting for the UI thread,
// runs the queue while it waits (ServeUntil), so the order stays the same.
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
  virtual void Post(std::function<void()> Fn);
  // True when called on the UI thread.
  virtual bool IsUiThread() const = 0;
  // Runs Fn on the UI thread and returns when it has run. Called on the UI
  // thread itself, it runs Fn at once. Returns false when Fn was dropped.
  bool RunAndWait(std::function<void()> Fn);
  // On the UI thread: runs the queued work, in order, until Done() is true
  // (checked after each item and at least every 5 ms). For a UI thread that
  // waits for a thread that may be waiting for it.
  void ServeUntil(const std::function<bool()>& Done);

 protected:
  // Asks the platform's loop to call RunQueued on the UI thread soon. Called
  // with the queue locked: it must only post, never run anything itself.
  virtual void Wake() = 0;
  // Runs the work queued now, in order; returns how many items ran.
  int RunQueued();
  // Waits up to Ms for work to be queued.
  void WaitForWork(uint32_t Ms);
  // From now on, work is dropped instead of queued, and waiting callers are
  // released (RunAndWait returns false). Derived classes call it first thing
  // in their destructor.
  void Close();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

// A plain queue for front ends without an event loop of their own (the
// command line, tests): the thread that created it is the UI thread and runs
// queued work whenever it calls Pump or PumpUntil.
class QueueUiThread : public UiThread {
 public:
  QueueUiThread();
  ~QueueUiThread() override;
  bool IsUiThread() const override;

  // Runs the work queued now; returns how many items ran.
  int Pump() { return RunQueued(); }
  // Runs queued work until Done() is true or TimeoutMs has passed (then
  // false). Done is checked after each item and at least every 10 ms.
  bool PumpUntil(const std::function<bool()>& Done, uint32_t TimeoutMs);
  // Work is dropped from now on and waiting callers are released.
  void Shutdown() { Close(); }

 private:
  void Wake() override {}
  const std::thread::id owner_;
};

}  // namespace velt
