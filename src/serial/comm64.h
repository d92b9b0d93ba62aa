#pragma once
// The serial port component: open, close, line settings, blocking transfers,
// and events fired on the UI thread by its event thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "serial/c32_thread.h"
#include "serial/comm_port.h"
#include "serial/line_settings.h"
#include "serial/os_port.h"
#include "tools/ui_thread.h"

namespace velt {

// The port a component names until it is given another: the window's data
// module keeps it until the operator picks one.
inline constexpr const char* kDefaultPortName = "COM2";

class TComm64 final : public CommPort {
 public:
  using TNotifyEvent = std::function<void(TComm64& Sender)>;
  using TC32StateEvent = std::function<void(TComm64& Sender, bool State)>;
  using TC32ErrorEvent = std::function<void(TComm64& Sender, int32_t Errors)>;
  using TC32RxCharEvent = std::function<void(TComm64& Sender, int32_t Count)>;

  explicit TComm64(UiThread& Ui);
  ~TComm64();
  TComm64(const TComm64&) = delete;
  TComm64& operator=(const TComm64&) = delete;

  // Plain values, used by the next Open.
  std::string DeviceName = kDefaultPortName;
  void SetDeviceName(const std::string& Name) override { DeviceName = Name; }
  TC32EventType MonitorEvents = TC32EventType::All();
  int32_t ReadBufferSize = 1024;
  int32_t WriteBufferSize = 1024;

  // Line settings: stored, and applied at once when the port is open.
  TBaudRate BaudRate() const override { return baud_; }
  TParity Parity() const override { return parity_; }
  TStopbits Stopbits() const override { return stopbits_; }
  TDatabits Databits() const { return databits_; }
  void SetBaudRate(TBaudRate Value);
  void SetParity(TParity Value);
  void SetStopbits(TStopbits Value);
  void SetDatabits(TDatabits Value);
  // All four, in the order of the calls above, as Open applies them.
  void SetLine(const LineSettings& Line) override;

  // An event slot: holds a handler or nothing. The component learns of every
  // assignment, so that the modem lines are polled only while a handler
  // listens to them.
  template <class Fn>
  class EventSlot {
   public:
    EventSlot(TComm64& Owner) : owner_(Owner) {}
    EventSlot(const EventSlot&) = delete;
    EventSlot& operator=(Fn Handler) {
      fn_ = std::move(Handler);
      owner_.HandlersChanged();
      return *this;
    }
    EventSlot& operator=(std::nullptr_t) { return *this = Fn(); }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    template <class... Args>
    void operator()(Args&&... A) const {
      fn_(std::forward<Args>(A)...);
    }

   private:
    TComm64& owner_;
    Fn fn_;
  };

  EventSlot<TNotifyEvent> OnBreakSignal{*this}, OnRingSignal{*this}, OnRLSDSignal{*this},
      OnRxFlagSignal{*this}, OnTxEmptySignal{*this};
  EventSlot<TC32StateEvent> OnCTSSignal{*this}, OnDSRSignal{*this};
  EventSlot<TC32ErrorEvent> OnErrorSignal{*this};
  EventSlot<TC32RxCharEvent> OnRxCharSignal{*this};  // when empty, RxCharHandler takes the event

  // True when the device is open, set up and watched by a running event
  // thread. Closes an open port first, and rests it kPortRestMs. Never throws: whatever fails gives
  // False with a reason (LastOpenError) and leaves nothing open or running.
  bool Open() override;
  // Closes an open port. Returns once the event thread has left its wait on
  // the device and the device is given back (it opens again at once); does
  // not wait for the thread to end, which may be waiting for Close's own
  // caller to finish the handler it runs. The caller rests the port
  // (kPortRestMs) before it opens it again; Open does so itself when it
  // finds the port still open.
  void Close() override;
  bool IsOpen() const override;
  // True once the device has gone (its adapter disconnected): seen by the
  // event thread, by a transfer that failed, or by an Open that found no
  // device. Stays so until an Open succeeds.
  bool DeviceGone() const override;

  // Blocking transfers. Write: bytes written; -2 for Count < 1; 0 or -1 when
  // nothing moved. Read: bytes read; -1 for Count < 1; 0 or -1 when nothing
  // moved. The fourth transfer in a row that moves nothing closes the port.
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Read(void* Buffer, int32_t Count) override;

  // Fires the events of one event mask; runs on the UI thread.
  void DispatchEvents(TC32Thread* Thread, uint32_t EventMask);

  // -1: never opened, or the last open failed; 0: closed; otherwise the
  // system's handle of the open device.
  intptr_t CommHandle() const { return handle_; }
  // Bytes received and not yet read; -1 when the port is not open.
  int32_t InQueue() const;
  int32_t FailCount() const { return failCount_; }
  OpenFailure LastOpenFailure() const { return lastFailure_; }
  // Why the last Open failed, for a log line; empty after a good Open.
  std::string LastOpenError() const;
  // Modem-line queries made on the open device (for diagnostics and tests).
  uint64_t ModemQueries() const;

  static constexpr int kReadGapMs = 250;

 private:
  std::shared_ptr<PortDevice> Device() const;
  // The modem events (event bits) whose slots hold a handler.
  uint32_t ListenedModemEvents() const;
  void HandlersChanged();
  bool OpenDevice();
  // Applies Line to Dev, one setting after the other in their order.
  static void ApplyLine(PortDevice& Dev, const LineSettings& Line);
  int32_t Finish(int32_t Result);

  UiThread& ui_;
  TBaudRate baud_ = cbr2400;
  TParity parity_ = paNone;
  TStopbits stopbits_ = sb1_0;
  TDatabits databits_ = da8;

  mutable std::mutex m_;  // guards device_ and thread_
  std::shared_ptr<PortDevice> device_;
  std::shared_ptr<TC32Thread> thread_;
  std::atomic<intptr_t> handle_{-1};
  std::atomic<int32_t> failCount_{0};
  std::atomic<uint64_t> bytesRead_{0};
  std::atomic<bool> gone_{false};
  OpenFailure lastFailure_ = OpenFailure::None;
  std::string lastDetail_;
};

}  // namespace velt
