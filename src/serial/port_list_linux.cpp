#include <algorithm>
#include <filesystem>
#include <fstream>

#include "serial/port_list.h"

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

// USB adapters: the product and maker sit a few levels above the tty's device.
std::string UsbDescription(const fs::path& device) {
  std::error_code ec;
  fs::path p = fs::canonical(device, ec);
  if (ec) return "";
  for (int up = 0; up < 5 && !p.empty(); ++up, p = p.parent_path()) {
    const std::string product = ReadLine(p / "product");
    if (!product.empty()) {
      const std::string maker = ReadLine(p / "manufacturer");
      return maker.empty() ? product : product + " (" + maker + ")";
    }
  }
  return "";
}

}  // namespace

std::vector<PortInfo> ListSerialPorts(const std::string& SysRoot, const std::string& DevRoot) {
  std::vector<PortInfo> out;
  std::error_code ec;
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
    out.push_back({(fs::path(DevRoot) / name).string(), UsbDescription(device)});
  }
  std::sort(out.begin(), out.end(), [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.Path, b.Path); });
  return out;
}

}  // namespace velt
