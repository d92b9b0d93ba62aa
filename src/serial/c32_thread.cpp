#include "serial/c32_thread.h"

#include <system_error>
#include <thread>

namespace velt {

namespace {
std::atomic<int> gLive{0};
std::atomic<int> gWaiting{0};
constexpr uint32_t kModemEvents = kEvCts | kEvDsr | kEvRlsd | kEvRing;
}

int TC32Thread::LiveCount() { return gLive.load(); }
int TC32Thread::WaitingCount() { return gWaiting.load(); }

TC32Thread::TC32Thread(std::shared_ptr<PortDevice> Device, uint32_t Mask, uint32_t Listened, UiThread& Ui,
                       TC32SignalEvent OnSignal)
    : device_(std::move(Device)),
      monitored_(Mask),
      listened_(Listened),
      ui_(Ui),
      onSignal_(std::move(OnSignal)) {}

std::shared_ptr<TC32Thread> TC32Thread::Create(std::shared_ptr<PortDevice> Device, TC32EventType Events,
                                               uint32_t Listened, UiThread& Ui, TC32SignalEvent OnSignal,
                                               std::string& Why) noexcept {
  try {
    std::shared_ptr<TC32Thread> t(
        new TC32Thread(std::move(Device), Events.Mask(), Listened, Ui, std::move(OnSignal)));
    for (const EventSignal* s : {&t->stop_, &t->rearm_}) {
      if (!s->Valid()) {
        Why = "no event descriptor for the port's thread: " + s->Error();
        return nullptr;
      }
    }
    ++gLive;
    try {
      std::thread([self = t] { self->Execute(); }).detach();
    } catch (...) {
      --gLive;
      throw;
    }
    return t;
  } catch (const std::system_error& e) {
    Why = std::string("the port's thread cannot be started: ") + e.what();
  } catch (const std::exception& e) {
    Why = std::string("the port's thread cannot be made: ") + e.what();
  } catch (...) {
    Why = "the port's thread cannot be made";
  }
  return nullptr;
}

void TC32Thread::SetListened(uint32_t Events) {
  if (listened_.exchange(Events) != Events) rearm_.Set();
}

void TC32Thread::DoSignal() {
  // A thread told to stop while its hand-over was queued reports nothing:
  // its port is closed or closing.
  if (!terminated_ && onSignal_) onSignal_(*this, eventMask_);
}

void TC32Thread::Execute() {
  while (!terminated_) {
    uint32_t mask = 0;
    const uint32_t watched = monitored_ & (~kModemEvents | listened_.load());
    ++gWaiting;
    const PortDevice::Wait w = device_->WaitEvent(stop_, rearm_, watched, known_, mask);
    --gWaiting;
    if (w == PortDevice::Wait::Stop) break;
    if (w == PortDevice::Wait::Rearm) continue;
    eventMask_ = mask;
    auto self = shared_from_this();
    ui_.RunAndWait([self] { self->DoSignal(); });
    if (w == PortDevice::Wait::Lost) {
      // The device has gone: report it once, then wait for Close without
      // spinning on a line that keeps reporting hang-up.
      PortDevice::WaitStop(stop_);
      break;
    }
  }
  // Discards what is still in the input queue, but only while this thread's
  // own device is open: a closed device refuses every call, so the purge can
  // never reach a handle that a later open was given.
  device_->PurgeInput();
  device_.reset();
  --gLive;
}

}  // namespace velt
