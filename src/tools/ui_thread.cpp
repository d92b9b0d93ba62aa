#include "tools/ui_thread.h"

#include <algorithm>
#include <chrono>

namespace velt {

struct QueueUiThread::Item {
  std::function<void()> fn;
  bool done = false;
  bool dropped = false;
};

QueueUiThread::QueueUiThread() : owner_(std::this_thread::get_id()) {}

QueueUiThread::~QueueUiThread() { Shutdown(); }

bool QueueUiThread::IsUiThread() const { return std::this_thread::get_id() == owner_; }

bool QueueUiThread::RunAndWait(std::function<void()> Fn) {
  if (IsUiThread()) {
    Fn();
    return true;
  }
  auto item = std::make_shared<Item>();
  item->fn = std::move(Fn);
  std::unique_lock lock(m_);
  if (shutdown_) return false;
  queue_.push_back(item);
  cv_.notify_all();
  cv_.wait(lock, [&] { return item->done || item->dropped; });
  return item->done;
}

int QueueUiThread::Pump() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<Item> item;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return ran;
      item = queue_.front();
      queue_.pop_front();
    }
    try {
      item->fn();
    } catch (...) {
    }
    {
      std::lock_guard lock(m_);
      item->done = true;
    }
    cv_.notify_all();
    ++ran;
  }
}

bool QueueUiThread::PumpUntil(const std::function<bool()>& Done, uint32_t TimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    Pump();
    if (Done()) return true;
    std::unique_lock lock(m_);
    const uint64_t seen = wakes_;
    // Done is checked at least every 10 ms, also when nobody calls Wake.
    const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    cv_.wait_until(lock, slice, [&] { return !queue_.empty() || wakes_ != seen; });
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      Pump();
      return Done();
    }
  }
}

void QueueUiThread::Wake() {
  std::lock_guard lock(m_);
  ++wakes_;
  cv_.notify_all();
}

void QueueUiThread::Shutdown() {
  std::lock_guard lock(m_);
  shutdown_ = true;
  for (auto& item : queue_) item->dropped = true;
  queue_.clear();
  cv_.notify_all();
}

}  // namespace velt
