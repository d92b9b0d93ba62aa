#include "serial/port_holders_linux.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "tools/numbers.h"

namespace velt {

namespace fs = std::filesystem;

namespace {

// Only descriptors on something under /dev are looked at: a file on a
// network share that does not answer would hold the look for ever.
bool HasDescriptorOn(const fs::path& fds, dev_t Device) {
  std::error_code ec;
  for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code lec;
    if (fs::read_symlink(it->path(), lec).string().rfind("/dev/", 0) != 0 || lec) continue;
    struct stat st{};
    if (::stat(it->path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == Device) return true;
  }
  return false;
}

}  // namespace

std::vector<PortHolder> PortHolders(dev_t Device, pid_t Self, const std::string& ProcRoot) {
  std::vector<PortHolder> out;
  std::error_code ec;
  for (fs::directory_iterator it(ProcRoot, ec), end; !ec && it != end; it.increment(ec)) {
    // A process's folder is named by its number; the others are not.
    const std::optional<int64_t> pid = ParseNumber(it->path().filename().string(), 1, 999'999'999);
    if (!pid || *pid == static_cast<int64_t>(Self)) continue;
    if (!HasDescriptorOn(it->path() / "fd", Device)) continue;
    std::string name;
    std::getline(std::ifstream(it->path() / "comm"), name);
    out.push_back({static_cast<pid_t>(*pid), name});
  }
  return out;
}

std::string DescribeHolder(const std::vector<PortHolder>& Holders) {
  if (Holders.empty()) return "";
  const PortHolder& h = Holders.front();
  return "held by " + std::to_string(h.Pid) + (h.Name.empty() ? "" : " (" + h.Name + ")");
}

}  // namespace velt
