#pragma once
// The operating system's side of a serial port, kept narrow: one open device
// and the stop signal of its event thread. One implementation file per
// operating system (os_port_posix.cpp here).
//
// Every call that acts on the device is made under the device's own lock and
// refused once Close has run, so a thread that still holds a PortDevice after
// Close can never reach a descriptor that a later open has been given.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "serial/line_settings.h"

namespace velt {

enum class OpenFailure { None, NoDevice, Permission, Busy, NotASerialPort, Other };

// A sentence for the operator, e.g. for a log line.
std::string DescribeOpenFailure(OpenFailure Why, const std::string& Device, const std::string& Detail);

// A descriptor that another thread can set to wake a wait. Once set it stays
// set until cleared.
class EventSignal {
 public:
  EventSignal();
  ~EventSignal();
  EventSignal(const EventSignal&) = delete;
  EventSignal& operator=(const EventSignal&) = delete;
  // False when the system could not make the descriptor; Error() tells why.
  bool Valid() const { return fd_ >= 0; }
  int Error() const { return error_; }
  void Set();
  void Clear();
  int Native() const { return fd_; }

 private:
  int fd_;
  int error_ = 0;
};
using StopSignal = EventSignal;

class PortDevice {
 public:
  ~PortDevice();
  PortDevice(const PortDevice&) = delete;
  PortDevice& operator=(const PortDevice&) = delete;

  // Opens Name (or "/dev/" + Name when Name itself does not open) for reading
  // and writing, exclusively, in raw mode, with an empty input queue and the
  // line-error counters taken as they stand. Null with Why set on failure;
  // nothing is left open then.
  static std::shared_ptr<PortDevice> Open(const std::string& Name, OpenFailure& Why, std::string& Detail);

  // Closes the device; a Read or Write still waiting on it ends at once.
  void Close();
  bool IsClosed();

  // Each applies one setting; false when the driver refused it.
  bool ApplyBaudRate(TBaudRate Value);
  bool ApplyParity(TParity Value);
  bool ApplyStopbits(TStopbits Value);
  bool ApplyDatabits(TDatabits Value);

  // Writes all bytes, blocking until the driver has taken them. Bytes
  // written, or -1 when none could be written.
  int Write(const uint8_t* Buf, int Count);
  // Waits for the first byte without a time limit, then reads until Count
  // bytes have come or GapMs pass after a byte without another. Bytes read;
  // 0 when Close ended the wait before a byte came; -1 on failure (the line
  // hung up).
  int Read(uint8_t* Buf, int Count, int GapMs);

  // Bytes waiting to be read; -1 when that cannot be told.
  int BytesWaiting();
  // Error bits (CE_) since the last call; CE_MODE once the device is gone.
  int32_t TakeErrors();
  // Modem line bits (MS_); false when the driver has no modem lines.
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

  // The system's handle (a descriptor here), for diagnostics.
  int NativeHandle() const { return fd_; }

  // The termios flags the layer last asked for (a pty drops some of them).
  uint32_t RequestedCflag();
  // How often the modem lines have been asked for (each may be a USB
  // transfer on an adapter).
  uint64_t ModemQueries() const { return modemQueries_; }

 private:
  explicit PortDevice(int Fd);
  bool ApplyCflag(uint32_t Clear, uint32_t Set, bool OnlyIfCs5 = false);

  std::mutex m_;
  int fd_;
  EventSignal closing_;  // set by Close: wakes a waiting Read or Write
  bool closed_ = false;
  bool lost_ = false;
  uint32_t requestedCflag_ = 0;
  std::atomic<uint64_t> modemQueries_{0};
  void ResetCounts();  // takes the line-error counters as they stand

  uint32_t lastModem_ = 0;
  bool modemKnown_ = false;
  struct Counts {
    int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
  } counts_;
};

}  // namespace velt
