#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "serial/port_list_linux.h"
#include "tools/numbers.h"

namespace velt {

namespace fs = std::filesystem;

namespace {

std::string ReadLine(const fs::path& p) {
  std::ifstream f(p);
  std::string s;
  std::getline(f, s);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// USB adapters: the product, maker and serial number sit a few levels above
// the tty's device, in the USB device's folder. False when there is none.
bool ReadUsbDevice(const fs::path& device, PortInfo& port) {
  std::error_code ec;
  fs::path p = fs::canonical(device, ec);
  if (ec) return false;
  for (int up = 0; up < 5 && !p.empty() && p != p.parent_path(); ++up, p = p.parent_path()) {
    const std::string product = ReadLine(p / "product");
    if (!product.empty() || fs::exists(p / "idVendor", ec)) {
      const std::string maker = ReadLine(p / "manufacturer");
      port.Description = maker.empty() || product.empty() ? product : product + " (" + maker + ")";
      port.Serial = ReadLine(p / "serial");
      return true;
    }
  }
  return false;
}

// The tty's driver: the name its device's driver link points to.
std::string DriverOf(const fs::path& device) {
  std::error_code ec;
  const fs::path link = fs::read_symlink(device / "driver", ec);
  return ec ? "" : link.filename().string();
}

// The links in DevRoot/serial/by-id, by the device path each leads to.
std::vector<std::pair<fs::path, std::string>> ByIdLinks(const fs::path& devRoot) {
  std::vector<std::pair<fs::path, std::string>> out;
  std::error_code ec;
  const fs::path dir = devRoot / "serial" / "by-id";
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code lec;
    const fs::path target = fs::read_symlink(it->path(), lec);
    if (!lec) out.push_back({(dir / target).lexically_normal(), it->path().string()});
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<PortInfo> ListSerialPortsIn(const std::string& SysRoot, const std::string& DevRoot) {
  std::vector<PortInfo> out;
  std::error_code ec;
  const auto byId = ByIdLinks(DevRoot);
  const fs::path ttys = fs::path(SysRoot) / "class" / "tty";
  for (const auto& entry : fs::directory_iterator(ttys, ec)) {
    const std::string name = entry.path().filename().string();
    const fs::path device = entry.path() / "device";
    if (!fs::exists(device, ec)) continue;  // virtual consoles, ptys
    if (name.rfind("ttyS", 0) == 0) {
      // serial8250 registers ports that have no UART behind them: type 0.
      const std::string type = ReadLine(entry.path() / "type");
      if (type.empty() || type == "0") continue;
    }
    PortInfo port;
    port.Path = (fs::path(DevRoot) / name).string();
    // The driver tells USB adapters apart (a board's UART is just "port").
    if (ReadUsbDevice(device, port)) port.Driver = DriverOf(device);
    const fs::path node = (fs::path(DevRoot) / name).lexically_normal();
    for (const auto& [target, link] : byId)
      if (target == node && port.ById.empty()) port.ById = link;
    out.push_back(port);
  }
  std::sort(out.begin(), out.end(), [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.Path, b.Path); });
  return out;
}

std::vector<PortInfo> ListSerialPorts() { return ListSerialPortsIn("/sys", "/dev"); }

std::string PortNameDevice(const std::string& PortName) {
  const std::string devicePrefix = "\\\\.\\";  // \\.\COM12
  const std::string com = PortName.compare(0, devicePrefix.size(), devicePrefix) == 0
                              ? PortName.substr(devicePrefix.size())
                              : PortName;
  if (com.size() > 3 && com.compare(0, 3, "COM") == 0)
    if (const std::optional<int64_t> n = ParseNumber(com.substr(3), 1, INT32_MAX))
      return "/dev/ttyS" + std::to_string(*n - 1);
  return PortName;
}

}  // namespace velt
