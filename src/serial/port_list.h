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

// The machine's serial ports, sorted naturally (COM2 before COM10, ttyS2
// before ttyS10), each with a description where the system has one. On
// Windows, the COM ports of the system's serial driver map with their
// devices' friendly names; on Linux, the real ports sysfs lists (see
// port_list_linux.h).
std::vector<PortInfo> ListSerialPorts();

// The device a port name opens on this system: on Linux "COMn" and
// "\\.\COMn" are /dev/ttyS(n-1); Windows opens every name itself, and any
// other name is a device already.
std::string PortNameDevice(const std::string& PortName);

// Natural order of names: digit runs compare by value.
bool NaturalLess(const std::string& A, const std::string& B);

}  // namespace velt
