// The latency timer of a USB serial adapter, from sysfs.
#include <filesystem>
#include <fstream>

#include "serial/adapter_latency.h"

namespace velt {

namespace fs = std::filesystem;

std::optional<AdapterLatency> ReadAdapterLatency(const std::string& Port, const std::string& SysRoot,
                                                 const std::string& DevRoot) {
  if (Port.empty()) return std::nullopt;
  const fs::path path = Port.front() == '/' ? fs::path(Port) : fs::path(DevRoot) / Port;
  std::error_code ec;
  const fs::path device = fs::canonical(path, ec);  // by-id and by-path names are symlinks
  if (ec) return std::nullopt;
  const fs::path control = fs::path(SysRoot) / "bus" / "usb-serial" / "devices" / device.filename() / "latency_timer";
  std::ifstream in(control);
  int ms = -1;
  if (!(in >> ms) || ms < 0) return std::nullopt;
  return AdapterLatency{ms, control.string()};
}

}  // namespace velt
