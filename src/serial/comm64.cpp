#include "serial/comm64.h"

#include <algorithm>

#include "tools/tick_clock.h"

namespace velt {

TComm64::TComm64(UiThread& Ui) : ui_(Ui) {}

TComm64::~TComm64() { Close(); }

std::shared_ptr<PortDevice> TComm64::Device() const {
  std::lock_guard lock(m_);
  return device_;
}

bool TComm64::DeviceGone() const {
  if (gone_) return true;
  auto dev = Device();
  return dev && dev->Lost();
}

bool TComm64::IsOpen() const {
  const intptr_t h = handle_;
  return h != -1 && h != 0;
}

// Each setter takes the device once: a Close on another thread may take it
// away at any moment, and a closed device refuses the call.
void TComm64::SetBaudRate(TBaudRate Value) {
  baud_ = Value;
  if (auto dev = Device()) dev->ApplyBaudRate(Value);
}
void TComm64::SetParity(TParity Value) {
  parity_ = Value;
  if (auto dev = Device()) dev->ApplyParity(Value);
}
void TComm64::SetStopbits(TStopbits Value) {
  stopbits_ = Value;
  if (auto dev = Device()) dev->ApplyStopbits(Value);
}
void TComm64::SetDatabits(TDatabits Value) {
  databits_ = Value;
  if (auto dev = Device()) dev->ApplyDatabits(Value);
}
void TComm64::SetLine(const LineSettings& Line) {
  baud_ = Line.Baud;
  parity_ = Line.Parity;
  stopbits_ = Line.Stopbits;
  databits_ = Line.Databits;
  if (auto dev = Device()) ApplyLine(*dev, Line);
}

void TComm64::ApplyLine(PortDevice& Dev, const LineSettings& Line) {
  Dev.ApplyBaudRate(Line.Baud);
  Dev.ApplyParity(Line.Parity);
  Dev.ApplyStopbits(Line.Stopbits);
  Dev.ApplyDatabits(Line.Databits);
}

uint32_t TComm64::ListenedModemEvents() const {
  return (OnCTSSignal ? kEvCts : 0u) | (OnDSRSignal ? kEvDsr : 0u) | (OnRLSDSignal ? kEvRlsd : 0u) |
         (OnRingSignal ? kEvRing : 0u);
}

void TComm64::HandlersChanged() {
  const uint32_t listened = ListenedModemEvents();
  std::lock_guard lock(m_);
  if (thread_) thread_->SetListened(listened);
}

bool TComm64::Open() {
  failCount_ = 0;
  try {
    // A port still open is closed and rested as after any closing.
    if (IsOpen()) {
      Close();
      SleepMs(kPortRestMs);
    }
    return OpenDevice();
  } catch (const std::exception& e) {
    lastFailure_ = OpenFailure::Other;
    lastDetail_ = e.what();
  } catch (...) {
    lastFailure_ = OpenFailure::Other;
    lastDetail_ = "unknown failure";
  }
  return false;
}

bool TComm64::OpenDevice() {
  OpenFailure why = OpenFailure::None;
  std::string detail;
  handle_ = -1;
  auto dev = PortDevice::Open(DeviceName, why, detail, ReadBufferSize, WriteBufferSize);
  lastFailure_ = why;
  lastDetail_ = detail;
  if (!dev) {
    if (why == OpenFailure::NoDevice) gone_ = true;
    return false;
  }
  gone_ = false;
  // The read gap of 250 ms is part of Read.
  ApplyLine(*dev, {baud_, databits_, parity_, stopbits_});
  // The events to watch are given to the driver before the thread starts:
  // bytes that arrive before its first wait still leave an event.
  const uint32_t modem = kEvCts | kEvDsr | kEvRlsd | kEvRing;
  dev->WatchEvents(MonitorEvents.Mask() & (~modem | ListenedModemEvents()));
  auto thread = TC32Thread::Create(dev, MonitorEvents, ListenedModemEvents(), ui_,
                                   [this](TC32Thread& t, uint32_t mask) { DispatchEvents(&t, mask); }, detail);
  if (!thread) {
    lastFailure_ = OpenFailure::Other;
    lastDetail_ = detail;
    dev->Close();
    return false;
  }
  const intptr_t native = dev->NativeHandle();
  {
    std::lock_guard lock(m_);
    device_ = std::move(dev);
    thread_ = std::move(thread);
  }
  handle_ = native > 0 ? native : 1;
  return true;
}

void TComm64::Close() {
  if (!IsOpen()) return;
  std::shared_ptr<PortDevice> dev;
  std::shared_ptr<TC32Thread> thread;
  {
    std::lock_guard lock(m_);
    dev = std::move(device_);
    thread = std::move(thread_);
  }
  handle_ = 0;
  if (thread) {
    thread->SignalStop();
    thread->Terminate();
  }
  if (dev) {
    if (dev->Gone()) gone_ = true;
    // The thread purges too, but not when it is still waiting for its
    // hand-over: unread input never outlives the port's Close.
    dev->PurgeInput();
    // Returns once the thread has left its wait on the device (a thread
    // waiting for its hand-over is not on the device: this never waits for
    // the handler that may be calling Close), and the device is given back.
    dev->Close();
  }
}

int32_t TComm64::Finish(int32_t Result) {
  if (Result > 0) {
    failCount_ = 0;
  } else if (++failCount_ > 3) {
    Close();
  }
  return Result;
}

int32_t TComm64::Write(const void* Buffer, int32_t Count) {
  if (Count < 1) return -2;
  auto dev = Device();
  const int32_t r = dev ? dev->Write(static_cast<const uint8_t*>(Buffer), Count) : -1;
  if (r <= 0 && dev && dev->Gone()) gone_ = true;
  return Finish(r);
}

int32_t TComm64::Read(void* Buffer, int32_t Count) {
  if (Count < 1) return -1;
  auto dev = Device();
  const int32_t r = dev ? dev->Read(static_cast<uint8_t*>(Buffer), Count, kReadGapMs) : -1;
  if (r > 0) bytesRead_ += static_cast<uint64_t>(r);
  if (r <= 0 && dev && dev->Gone()) gone_ = true;
  return Finish(r);
}

void TComm64::DispatchEvents(TC32Thread* Thread, uint32_t EventMask) {
  auto dev = Device();
  if (!dev) return;
  const int32_t waiting = std::max(dev->BytesWaiting(), 0);
  const uint64_t readBefore = bytesRead_;
  // Whatever the received-characters handler leaves unread has been
  // reported: the thread waits for more bytes than that. Bytes that came
  // while another event (the end of a transmission, say) was being handed
  // over have not been reported: they stay news.
  struct KnownOnExit {
    TC32Thread* thread;
    bool reported;
    const std::atomic<uint64_t>& read;
    uint64_t before;
    int32_t waiting;
    ~KnownOnExit() {
      if (!thread) return;
      const int32_t left = std::max<int32_t>(0, waiting - static_cast<int32_t>(read - before));
      thread->SetKnownWaiting(reported ? left : std::min<int32_t>(thread->KnownWaiting(), left));
    }
  } known{Thread, (EventMask & kEvRxChar) != 0, bytesRead_, readBefore, waiting};
  try {
    const int32_t errors = dev->TakeErrors();
    if (EventMask & kEvRxChar) {
      if (OnRxCharSignal) {
        OnRxCharSignal(*this, waiting);
      } else if (RxCharHandler) {
        RxCharHandler(waiting);
      }
    }
    if ((EventMask & kEvRxFlag) && OnRxFlagSignal) OnRxFlagSignal(*this);
    if ((EventMask & kEvCts) && OnCTSSignal) {
      uint32_t modem = 0;
      if (dev->ModemStatus(modem)) OnCTSSignal(*this, (modem & kMsCtsOn) != 0);
    }
    if ((EventMask & kEvBreak) && OnBreakSignal) OnBreakSignal(*this);
    // True when transmission does not wait for DSR (none of ours does).
    if ((EventMask & kEvDsr) && OnDSRSignal) OnDSRSignal(*this, !dev->DsrHold());
    if ((EventMask & kEvErr) && OnErrorSignal) OnErrorSignal(*this, errors);
    if ((EventMask & kEvRing) && OnRingSignal) OnRingSignal(*this);
    if ((EventMask & kEvRlsd) && OnRLSDSignal) OnRLSDSignal(*this);
    if ((EventMask & kEvTxEmpty) && OnTxEmptySignal) OnTxEmptySignal(*this);
  } catch (...) {
    // A handler's failure ends this dispatch quietly.
  }
}

int32_t TComm64::InQueue() const {
  auto dev = Device();
  return dev ? dev->BytesWaiting() : -1;
}

std::string TComm64::LastOpenError() const {
  return DescribeOpenFailure(lastFailure_, DeviceName, lastDetail_);
}

uint64_t TComm64::ModemQueries() const {
  auto dev = Device();
  return dev ? dev->ModemQueries() : 0;
}

}  // namespace velt
