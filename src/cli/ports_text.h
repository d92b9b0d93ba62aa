#pragma once
// velt-flash ports: the serial ports as text, each with what tells its
// adapter from another.
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace velt::flash {

// One line per port (its path and description), then, indented, its USB
// serial number and driver, and its stable name under /dev/serial/by-id,
// each where known.
std::string PortsText(const std::vector<PortInfo>& Ports);

}  // namespace velt::flash
