#pragma once
// The operating system's side of a serial port, kept narrow: one open device
// and the signals that wake its event thread. The system's own types live in
// the implementation file of each operating system (os_port_posix.cpp for
// Linux, os_port_win32.cpp for Windows); what is the same everywhere lives in
// os_port.cpp.
//
// Every call that acts on the device is made under the device's own lock and
// refused once Close has run, so a thread that still holds a PortDevice after
// Close can never reach a handle that a later open has been given. A call
// that waits on the device without the lock (a read, a write, the event
// thread's wait) is counted in and out, and Close waits until none is left
// before it gives the device back: the system then holds nothing of it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "serial/line_settings.h"

namespace velt {

enum class OpenFailure { None, NoDevice, Permission, Busy, NotASerialPort, Other };

// A sentence for the operator, e.g. for a log line. A busy port whose
// Detail names its holder ("held by 1234 (minicom)") is said with it.
std::string DescribeOpenFailure(OpenFailure Why, const std::string& Device, const std::string& Detail);

// The port events (event bits) that a change of the modem lines from Before
// to Now makes: a line that changed, and the ring indicator when it goes off.
uint32_t ModemLineEvents(uint32_t Before, uint32_t Now);

// How long a write of Count bytes may take at Baud: the bytes at 12 bits each
// (start, 8 data, parity, 2 stop bits: the longest character the line
// settings allow) plus kWriteMarginMs for the driver and the adapter.
inline constexpr int kWriteMarginMs = 1000;
int WriteTimeoutMs(int Count, uint32_t Baud);

// A wait of the event thread that ends by its stop signal goes on waiting on
// the device for Ms more before it returns, as a thread descheduled inside its
// wait would (0: not at all). For tests of Close.
void SlowWaitExitForTests(int Ms);

// A signal that another thread can set to wake a wait. Once set it stays set
// until cleared.
class EventSignal {
 public:
  EventSignal();
  ~EventSignal();
  EventSignal(const EventSignal&) = delete;
  EventSignal& operator=(const EventSignal&) = delete;
  // False when the system could not make the signal; Error() tells why.
  bool Valid() const;
  std::string Error() const;
  void Set();
  void Clear();

  struct Native;  // the system's object, defined by the OS file
  const Native& Handle() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};
using StopSignal = EventSignal;

class PortDevice {
 public:
  ~PortDevice();
  PortDevice(const PortDevice&) = delete;
  PortDevice& operator=(const PortDevice&) = delete;

  // Opens the port Name (or, where the system keeps its devices in a
  // directory, that directory's Name when Name itself does not open) for
  // reading and writing, exclusively, with an empty input queue and the
  // line-error counters taken as they stand. Null with Why set on failure;
  // nothing is left open then. InQueue and OutQueue are the sizes asked of
  // the driver for its queues, where the system lets a program ask.
  //
  // A port's settings outlive its handle: another program (a terminal, a
  // "mode COM5: xon=on", an "stty crtscts") may have left flow control on,
  // which holds our output for ever or swallows the bytes 0x11 and 0x13 of
  // the cards' answers. Open therefore puts the port in a known state before
  // any line setting is applied, whatever it was left in:
  //  - Windows (the DCB): binary mode; no flow control of any kind (no CTS
  //    or DSR output flow control, no DSR sensitivity, no XON/XOFF in either
  //    direction, transmission goes on after an XOFF); DTR and RTS on (an
  //    RS-485 adapter that switches direction by itself expects them so);
  //    no null stripping; no error-character replacement; abort-on-error
  //    off; XON 0x11 and XOFF 0x13 (never the same character). The speed,
  //    parity, stop bits and data bits are left to the Apply calls.
  //  - Linux (termios): raw mode (no echo, no signals, no canonical input,
  //    no character translation, no parity marking or stripping), no XON/XOFF
  //    in either direction and no restart on any character (IXON, IXOFF,
  //    IXANY off), no hardware flow control (CRTSCTS off), the receiver on
  //    and the modem lines ignored (CREAD, CLOCAL), reads that never block
  //    (VMIN = VTIME = 0). Speed, parity, stop bits and size likewise.
  static std::shared_ptr<PortDevice> Open(const std::string& Name, OpenFailure& Why, std::string& Detail,
                                          int InQueue = 1024, int OutQueue = 1024);

  // Closes the device: a Read, Write or WaitEvent still waiting on it ends at
  // once, and Close returns when all of them have left the device (or after
  // kCloseWaitMs, should one never come back). Then the device is unlocked and
  // given back, so that it opens again at once.
  void Close();
  static constexpr int kCloseWaitMs = 5000;
  bool IsClosed();

  // Each applies one setting; false when the driver refused it.
  bool ApplyBaudRate(TBaudRate Value);
  bool ApplyParity(TParity Value);
  bool ApplyStopbits(TStopbits Value);
  bool ApplyDatabits(TDatabits Value);

  // Writes all bytes, blocking until the driver has taken them, but no
  // longer than WriteTimeoutMs(Count) at the speed in force: output held
  // back by anything (a flow control the driver keeps, a line that never
  // drains) ends the write then, and what was not sent is discarded. Bytes
  // written, or -1 when none could be written.
  int Write(const uint8_t* Buf, int Count);
  // Waits for the first byte without a time limit, then reads until Count
  // bytes have come or GapMs pass after a byte without another. Bytes read;
  // 0 when Close ended the wait before a byte came; -1 on failure (the line
  // hung up).
  int Read(uint8_t* Buf, int Count, int GapMs);

  // Bytes waiting to be read; -1 when that cannot be told.
  int BytesWaiting();
  // Error bits (kCe...) since the last call; kCeMode once the device is gone.
  int32_t TakeErrors();
  // True when transmission waits for the DSR line (Windows' fDsrHold as the
  // driver last reported it); never on a port opened here, which sets no
  // DSR flow control, unless the driver keeps it regardless.
  bool DsrHold();
  // The port events (event bits) to watch, given to the driver at once
  // where the driver keeps them (Windows' SetCommMask), so that events that
  // come before the first wait are not missed.
  void WatchEvents(uint32_t Mask);
  // True once the device has gone (its adapter disconnected, the line hung
  // up for good). A failure that may pass (a driver busy for a moment) does
  // not count; when the device's state is not known yet, it is asked.
  bool Gone();
  // What Gone last found, without asking the device.
  bool Lost() const { return lost_; }
  // Modem line bits (kMs...); false when the driver has no modem lines.
  bool ModemStatus(uint32_t& Bits);
  // Discards the input queue.
  void PurgeInput();

  enum class Wait { Stop, Rearm, Event, Lost };
  // Waits for the stop signal, the rearm signal (cleared here) or a port
  // event among Monitored (event bits); the stop signal wins. The modem lines
  // are polled only when Monitored holds a modem event. Known is the number
  // of waiting bytes that have been reported already: only bytes beyond them
  // are an event. On Event, Mask holds what happened.
  Wait WaitEvent(const EventSignal& Stop, EventSignal& Rearm, uint32_t Monitored, int Known, uint32_t& Mask);
  // Waits for the stop signal alone.
  static void WaitStop(const EventSignal& Stop);

  // The system's handle of the device as a number, for diagnostics.
  intptr_t NativeHandle() const;

  // How often the modem lines have been asked for (each may be a USB
  // transfer on an adapter).
  uint64_t ModemQueries() const { return modemQueries_; }

  struct Native;  // the system's handle and state, defined by the OS file
  // For the OS file's own diagnostics (see its header).
  const Native& System() const { return *os_; }

 private:
  // Deletes the system's part: defined by the OS file, where Native is whole,
  // so that what every system shares (os_port.cpp) never needs it.
  struct NativeDelete {
    void operator()(Native* Os) const;
  };
  using NativePtr = std::unique_ptr<Native, NativeDelete>;
  explicit PortDevice(NativePtr Os);

  // Counts a call that waits on the device without the lock in, and out
  // again when it ends; false (and not counted) once Close has run.
  class InUse {
   public:
    explicit InUse(PortDevice& Dev);
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    explicit operator bool() const { return counted_; }

   private:
    PortDevice& dev_;
    bool counted_;
  };
  // The system's part of each call above, defined by the OS file; the calls
  // above count them in and out.
  int WriteOs(const uint8_t* Buf, int Count);
  int ReadOs(uint8_t* Buf, int Count, int GapMs);
  Wait WaitEventOs(const EventSignal& Stop, EventSignal& Rearm, uint32_t Monitored, int Known, uint32_t& Mask);
  // With the lock held, once closed_ is set: ends every wait on the device
  // at once (OS file).
  void WakeWaits();
  // With the lock held, once no call is left inside a wait: unlocks the
  // device and closes it (OS file).
  void Release();

  std::mutex m_;
  std::condition_variable idle_;  // users_ has come down to 0
  int users_ = 0;
  NativePtr os_;
  bool closed_ = false;
  std::atomic<bool> lost_{false};
  std::atomic<uint64_t> modemQueries_{0};
};

}  // namespace velt
