#pragma once
// What the Win32 side of the serial port tells beyond the common interface.
#include <cstdint>

#include "serial/os_port.h"

namespace velt {

// The event mask last given to SetCommMask for Device (event bits).
unsigned long CommMaskInForce(const PortDevice& Device);

}  // namespace velt
