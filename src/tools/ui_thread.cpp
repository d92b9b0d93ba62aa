/*
 * Carries work from any thread to the one UI thread through a locked queue, and lets a caller wait
 * for its outcome. Post appends, RunQueued takes items off on the UI thread and runs them, and the
 * pumping loops alternate that with short waits. A waited-for item carries a guard whose
 * destruction releases its caller, so both a finished run and a drop by Close end the wait.
 */
#include "tools/ui_thread.h"

#include <algorithm>
#include <chrono>

namespace velt {

namespace {
// Tells the waiter when the posted work has run, or has been destroyed unrun.
struct Completion {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  bool ran = false;
};
struct CompletionGuard {
  std::shared_ptr<Completion> c;
  ~CompletionGuard() {
    if (!c) return;
    std::lock_guard lock(c->m);
    c->finished = true;
    c->cv.notify_all();
  }
};
}  // namespace

void UiThread::Post(std::function<void()> Fn) {
  std::lock_guard lock(m_);
  if (closed_) return;  // Fn is destroyed unrun
  queue_.push_back(std::move(Fn));
  cv_.notify_all();
  // Under the lock, so that no wake-up is under way once Close has returned.
  Wake();
}

bool UiThread::RunAndWait(std::function<void()> Fn) {
  // Queued from here, the work would wait for this very thread, which would be blocked in the wait
  // below.
  if (IsUiThread()) {
    Fn();
    return true;
  }
  auto done = std::make_shared<Completion>();
  auto guard = std::make_shared<CompletionGuard>();
  guard->c = done;
  Post([fn = std::move(Fn), guard, done]() mutable {
    fn();
    std::lock_guard lock(done->m);
    done->ran = true;
  });
  // The work must hold the last reference: a guard kept here would never be destroyed, and the
  // wait below would not end.
  guard.reset();
  std::unique_lock lock(done->m);
  done->cv.wait(lock, [&] { return done->finished; });
  return done->ran;
}

int UiThread::RunQueued() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the queue unlocked, so the work may itself call Post.
    fn();
    ++ran;
  }
}

void UiThread::WaitForWork(uint32_t Ms) {
  std::unique_lock lock(m_);
  cv_.wait_for(lock, std::chrono::milliseconds(Ms), [&] { return !queue_.empty() || closed_; });
}

void UiThread::ServeUntil(const std::function<bool()>& Done) {
  for (;;) {
    RunQueued();
    if (Done()) return;
    WaitForWork(5);
  }
}

void UiThread::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_);
    closed_ = true;
    dropped.swap(queue_);
    cv_.notify_all();
  }
  // Destroyed outside the lock: their guards release the waiting callers.
}

QueueUiThread::QueueUiThread() : owner_(std::this_thread::get_id()) {}

QueueUiThread::~QueueUiThread() { Close(); }

bool QueueUiThread::IsUiThread() const { return std::this_thread::get_id() == owner_; }

bool QueueUiThread::PumpUntil(const std::function<bool()>& Done, uint32_t TimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    RunQueued();
    if (Done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Done();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // A remainder under 1 ms is cut to 0 by the cast; the lower bound makes it 1, so the loop does
    // not spin.
    WaitForWork(static_cast<uint32_t>(std::clamp<long long>(left, 1, 10)));
  }
}

}  // namespace velt
