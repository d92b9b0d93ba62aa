#include "serial/port_holders_linux.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace velt {

namespace fs = std::filesystem;

namespace {

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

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
    const std::string pid = it->path().filename().string();
    if (!AllDigits(pid) || pid.size() > 9 || std::stol(pid) == static_cast<long>(Self)) continue;
    if (!HasDescriptorOn(it->path() / "fd", Device)) continue;
    std::string name;
    std::getline(std::ifstream(it->path() / "comm"), name);
    out.push_back({static_cast<pid_t>(std::stol(pid)), name});
  }
  return out;
}

std::string DescribeHolder(const std::vector<PortHolder>& Holders) {
  if (Holders.empty()) return "";
  const PortHolder& h = Holders.front();
  return "held by " + std::to_string(h.Pid) + (h.Name.empty() ? "" : " (" + h.Name + ")");
}

}  // namespace velt
