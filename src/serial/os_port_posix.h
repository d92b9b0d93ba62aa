#pragma once
// What the Linux side of the serial port tells beyond the common interface.
#include <cstdint>
#include <string>

#include "serial/os_port.h"

namespace velt {

// The termios flags last asked of the driver for Device. A pty drops PARENB
// and keeps 8 data bits whatever it is told, so this is where the parity and
// size that were asked for show.
uint32_t RequestedCflag(const PortDevice& Device);

// Who may open the device at Path, for the operator: "group dialout, mode
// crw-rw----"; empty when it cannot be told.
std::string DeviceAccess(const std::string& Path);

}  // namespace velt
