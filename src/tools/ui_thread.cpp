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

bool UiThread::RunAndWait(std::function<void()> Fn) {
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
  guard.reset();
  std::unique_lock lock(done->m);
  done->cv.wait(lock, [&] { return done->finished; });
  return done->ran;
}

QueueUiThread::QueueUiThread() : owner_(std::this_thread::get_id()) {}

QueueUiThread::~QueueUiThread() { Shutdown(); }

bool QueueUiThread::IsUiThread() const { return std::this_thread::get_id() == owner_; }

void QueueUiThread::Post(std::function<void()> Fn) {
  std::lock_guard lock(m_);
  if (shutdown_) return;  // Fn is destroyed unrun
  queue_.push_back(std::move(Fn));
  cv_.notify_all();
}

int QueueUiThread::Pump() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

bool QueueUiThread::PumpUntil(const std::function<bool()>& Done, uint32_t TimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    Pump();
    if (Done()) return true;
    std::unique_lock lock(m_);
    const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    cv_.wait_until(lock, slice, [&] { return !queue_.empty(); });
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      Pump();
      return Done();
    }
  }
}

void QueueUiThread::Shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_);
    shutdown_ = true;
    dropped.swap(queue_);
  }
  // Destroyed outside the lock: their guards release the waiting callers.
}

}  // namespace velt
