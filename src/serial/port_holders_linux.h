#pragma once
// Linux: the other processes that have a device open, found through their
// descriptors under /proc. A port that another program reads without any
// lock would otherwise be shared, and the cards' answers split between the
// two readers.
#include <string>
#include <sys/types.h>
#include <vector>

namespace velt {

struct PortHolder {
  pid_t Pid = 0;
  std::string Name;  // the process's name (its comm), e.g. "minicom"; may be empty
};

// The processes under ProcRoot (other than Self) with a descriptor on the
// character device Device (its st_rdev), in the order /proc lists them.
// Processes whose descriptors we may not look into are skipped.
std::vector<PortHolder> PortHolders(dev_t Device, pid_t Self, const std::string& ProcRoot = "/proc");

// "held by 1234 (minicom)"; empty for no holder.
std::string DescribeHolder(const std::vector<PortHolder>& Holders);

}  // namespace velt
