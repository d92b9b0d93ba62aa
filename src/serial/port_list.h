#pragma once
// The machine's serial ports.
#include <string>
#include <vector>

namespace velt {

struct PortInfo {
  std::string Path;         // e.g. /dev/ttyUSB0, or COM5 on Windows
  std::string Description;  // e.g. "FT232R USB UART (FTDI)", "USB Serial Port (COM5)"; may be empty
  // What tells two adapters apart (Linux, USB adapters; empty where unknown):
  std::string ById{};    // its stable name, e.g. /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5XYZ-if00-port0
  std::string Serial{};  // the USB device's serial number, e.g. A10K5XYZ
  std::string Driver{};  // the tty's driver, e.g. ftdi_sio, ch341, cp210x, pl2303
};

#ifdef _WIN32
// The COM ports of the system's serial driver map (the registry's
// HARDWARE\DEVICEMAP\SERIALCOMM), sorted naturally (COM2 before COM10),
// each with its device's friendly name where the system has one.
std::vector<PortInfo> ListSerialPorts();
#else
// Real serial ports as sysfs lists them below SysRoot: every tty with a
// device behind it, serial8250 ports only where the UART type is known.
// Sorted naturally (ttyS2 before ttyS10). Each under DevRoot, with its
// link in DevRoot/serial/by-id, its driver and its USB serial number.
std::vector<PortInfo> ListSerialPorts(const std::string& SysRoot = "/sys", const std::string& DevRoot = "/dev");
#endif

// Natural order of names: digit runs compare by value.
bool NaturalLess(const std::string& A, const std::string& B);

}  // namespace velt
