#pragma once
// What the engine needs of a serial port. TComm64 is the real one; tests put
// a bus that runs in virtual time behind it.
#include <cstdint>
#include <functional>
#include <string>

#include "serial/line_settings.h"

namespace velt {

// Every closing of a port is followed by this rest before the port is opened
// again: the adapter and the line settle.
inline constexpr uint32_t kPortRestMs = 500;

class CommPort {
 public:
  virtual ~CommPort() = default;
  // The device the next Open opens.
  virtual void SetDeviceName(const std::string& Name) = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual TBaudRate BaudRate() const = 0;
  virtual TParity Parity() const = 0;
  virtual TStopbits Stopbits() const = 0;
  // Sets the line in one call: the speed, the parity, the stop bits, then
  // the data bits, each in that order (a driver judges the stop bits by the
  // data bits it has at that moment).
  virtual void SetLine(const LineSettings& Line) = 0;
  // True once the device behind the port has gone (its adapter
  // disconnected), until an Open succeeds again.
  virtual bool DeviceGone() const { return false; }
  // The received-characters event: Count bytes wait in the input queue.
  std::function<void(int32_t Count)> RxCharHandler;
};

}  // namespace velt
