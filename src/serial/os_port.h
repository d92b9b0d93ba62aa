#pragma once
// The operating system's side of a serial port, kept narrow: one open device
// and the stop signal of its event thread. One implementation file per
// operating system (os_port_posix.cpp here).
//
// Every call that acts on the device is made under the device's own lock and
// refused once Close has run, so a thread that still holds a PortDevice after
// Close can never reach a descriptor that a later open has been given.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "serial/line_settings.h"

namespace velt {

enum class OpenFailure { None, NoDevice, Permission, Busy, NotASerialPort, Other };

// A sentence for the operator, e.g. for a log line.
std::string DescribeOpenFailure(OpenFailure Why, const std::string& Device, const std::string& Detail);

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  void Set();  // stays set
  int Native() const { return fd_; }

 private:
  int fd_;
};

class PortDevice {
 public:
  ~PortDevice();
  PortDevice(const PortDevice&) = delete;
  PortDevice& operator=(const PortDevice&) = delete;

  // Opens Name (or "/dev/" + Name when Name itself does not open) for reading
  // and writing, exclusively, in raw mode. Null with Why set on failure.
  static std::shared_ptr<PortDevice> Open(const std::string& Name, OpenFailure& Why, std::string& Detail);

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
  // Reads until Count bytes have come or GapMs pass after a byte without
  // another; no total time-out. Bytes read, 0 at end of file, -1 on failure.
  int Read(uint8_t* Buf, int Count, int GapMs);

  // Bytes waiting to be read; -1 when that cannot be told.
  int BytesWaiting();
  // Error bits (CE_) since the last call; CE_MODE once the device is gone.
  int32_t TakeErrors();
  // Modem line bits (MS_); false when the driver has no modem lines.
  bool ModemStatus(uint32_t& Bits);
  // Discards the input queue.
  void PurgeInput();

  enum class Wait { Stop, Event, Lost };
  // Waits for the stop signal or for a port event among Monitored (event
  // bits); the stop signal wins. Known is the number of waiting bytes that
  // have been reported already: only bytes beyond them are an event. On
  // Event, Mask holds what happened.
  Wait WaitEvent(const StopSignal& Stop, uint32_t Monitored, int Known, uint32_t& Mask);
  // Waits for the stop signal alone.
  static void WaitStop(const StopSignal& Stop);

  // The system's handle (a descriptor here), for diagnostics.
  int NativeHandle() const { return fd_; }

  // The termios flags the layer last asked for (a pty drops some of them).
  uint32_t RequestedCflag();

 private:
  explicit PortDevice(int Fd);
  bool ApplyCflag(uint32_t Clear, uint32_t Set, bool OnlyIfCs5 = false);

  std::mutex m_;
  int fd_;
  bool closed_ = false;
  bool lost_ = false;
  uint32_t requestedCflag_ = 0;
  uint32_t lastModem_ = 0;
  bool modemKnown_ = false;
  struct Counts {
    int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
  } counts_;
};

}  // namespace velt
