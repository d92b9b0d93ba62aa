#pragma once
// The Linux port list, with the roots of sysfs and of the devices open to
// tests.
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace velt {

// Real serial ports as sysfs lists them below SysRoot: every tty with a
// device behind it, serial8250 ports only where the UART type is known.
// Sorted naturally (ttyS2 before ttyS10). Each under DevRoot, with its
// link in DevRoot/serial/by-id, its driver and its USB serial number.
std::vector<PortInfo> ListSerialPortsIn(const std::string& SysRoot, const std::string& DevRoot = "/dev");

}  // namespace velt
