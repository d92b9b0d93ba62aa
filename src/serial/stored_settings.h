#pragma once
// The settings the program keeps for its one port until a process sets the
// cards' line settings: 57600 baud, no parity, one stop bit, 8 data bits,
// every event monitored, queues of 1024 bytes.
#include "serial/comm64.h"

namespace velt {

inline TComm64& ApplyStoredSettings(TComm64& c) {
  c.SetBaudRate(cbr57600);
  c.SetParity(paNone);
  c.SetStopbits(sb1_0);
  c.SetDatabits(da8);
  c.MonitorEvents = TC32EventType::All();
  c.ReadBufferSize = c.WriteBufferSize = 1024;
  return c;
}

}  // namespace velt
