#pragma once
// USB serial adapters hand received bytes on in bursts, when their latency
// timer runs out (16 ms by default on many): every acknowledgement of a
// program line then waits up to that long. Where the system tells the timer,
// the programs say once what it costs and how to lower it.
#include <optional>
#include <string>

namespace velt {

struct AdapterLatency {
  int Ms = 0;  // the adapter's latency timer
  // Where it is changed: on Linux the file that sets it
  // ("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"), on Windows the
  // place in Device Manager ("Device Manager: COM7's Properties, ...").
  std::string Control;
};

#ifdef _WIN32
// FTDI's driver keeps each adapter's timer in the registry, readable by any
// user, in its "Device Parameters" key below this one (with the port's name
// as PortName).
inline constexpr const char* kFtdiDevicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// The latency timer of the FTDI adapter whose port is Port ("COM7", "com7"
// or "\\.\COM7"); nothing when no FTDI device has that port or its timer is
// not kept. SysRoot is the key that holds the devices (HKLM\... or
// HKCU\..., for tests); DevRoot is not used.
std::optional<AdapterLatency> ReadAdapterLatency(const std::string& Port, const std::string& SysRoot = kFtdiDevicesKey,
                                                 const std::string& DevRoot = "");
#else
// The latency timer of the USB adapter behind Port (a path, a symlink such as
// /dev/serial/by-id/..., or a bare name under DevRoot); nothing when Port is
// no USB serial adapter or the system does not tell. The roots are for tests.
std::optional<AdapterLatency> ReadAdapterLatency(const std::string& Port, const std::string& SysRoot = "/sys",
                                                 const std::string& DevRoot = "/dev");
#endif

// Above this the note below is given.
inline constexpr int kSlowAdapterMs = 2;

// The note for an adapter whose timer is above kSlowAdapterMs: what it costs
// and how to lower it (on Linux the command, on Windows the setting in Device
// Manager); empty otherwise.
std::string SlowAdapterNote(const std::string& Port, const std::optional<AdapterLatency>& Latency);

}  // namespace velt
