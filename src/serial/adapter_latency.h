#pragma once
// USB serial adapters hand received bytes on in bursts, when their latency
// timer runs out (16 ms by default on many): every acknowledgement of a
// program line then waits up to that long. Where the system tells the timer,
// the programs say once what it costs and how to lower it.
#include <optional>
#include <string>

namespace velt {

struct AdapterLatency {
  int Ms = 0;           // the adapter's latency timer
  std::string Control;  // the file that sets it ("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer")
};

// The latency timer of the USB adapter behind Port (a path, a symlink such as
// /dev/serial/by-id/..., or a bare name under DevRoot); nothing when Port is
// no USB serial adapter or the system does not tell. The roots are for tests.
std::optional<AdapterLatency> ReadAdapterLatency(const std::string& Port, const std::string& SysRoot = "/sys",
                                                 const std::string& DevRoot = "/dev");

// Above this the note below is given.
inline constexpr int kSlowAdapterMs = 2;

// The note for an adapter whose timer is above kSlowAdapterMs: what it costs
// and the command that lowers it; empty otherwise.
std::string SlowAdapterNote(const std::string& Port, const std::optional<AdapterLatency>& Latency);

}  // namespace velt
