#include "engine/late_acks.h"

#include "engine/step_times.h"

namespace velt {

bool LateAcks::Take(const ByteString& Reply, int Sends, int Seen, uint32_t Now) {
  int owed = 0;
  const auto it = due_.find(Reply);
  // An acknowledgement later than a line's whole time limit is not waited for.
  if (it != due_.end() && static_cast<uint32_t>(Now - it->second.Since) <= kLineTimeoutMs) owed = it->second.Count;
  if (Seen <= owed) return false;
  // Every copy sent draws one acknowledgement with these bytes: those owed
  // before and this line's own, less those that have come.
  const int left = owed + Sends - Seen;
  if (left > 0) due_[Reply] = {left, Now};
  else due_.erase(Reply);
  return true;
}

}  // namespace velt
