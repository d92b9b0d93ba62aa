#include "serial/c32_thread.h"

#include <thread>

namespace velt {

namespace {
std::atomic<int> gLive{0};
}

int TC32Thread::LiveCount() { return gLive.load(); }

TC32Thread::TC32Thread(std::shared_ptr<PortDevice> Device, uint32_t Mask, UiThread& Ui,
                       TC32SignalEvent OnSignal)
    : device_(std::move(Device)), monitored_(Mask), ui_(Ui), onSignal_(std::move(OnSignal)) {}

std::shared_ptr<TC32Thread> TC32Thread::Create(std::shared_ptr<PortDevice> Device, TC32EventType Events,
                                               UiThread& Ui, TC32SignalEvent OnSignal) {
  std::shared_ptr<TC32Thread> t(new TC32Thread(std::move(Device), Events.Mask(), Ui, std::move(OnSignal)));
  ++gLive;
  std::thread([self = t] { self->Execute(); }).detach();
  return t;
}

void TC32Thread::DoSignal() {
  // A thread told to stop while its hand-over was queued reports nothing:
  // its port is closed or closing.
  if (!terminated_ && onSignal_) onSignal_(*this, eventMask_);
}

void TC32Thread::Execute() {
  while (!terminated_) {
    uint32_t mask = 0;
    const PortDevice::Wait w = device_->WaitEvent(stop_, monitored_, known_, mask);
    if (w == PortDevice::Wait::Stop) break;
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
  // never reach a descriptor that a later open was given.
  device_->PurgeInput();
  device_.reset();
  --gLive;
}

}  // namespace velt
