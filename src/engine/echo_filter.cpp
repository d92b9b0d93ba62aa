#include "engine/echo_filter.h"

namespace velt {

void EchoFilter::Reset() {
  echoes_ = false;
  probe_.clear();
  tail_.clear();
  due_.clear();
}

void EchoFilter::PortOpened() {
  probe_.clear();
  tail_.clear();
  due_.clear();
}

void EchoFilter::Sent(const ByteString& Frame) {
  if (echoes_) {
    due_ += Frame;
    return;
  }
  // A poll: its address and three capitals (a boot frame begins with EE EE).
  // An acknowledgement, an address and "!", is no test: two bytes come by
  // chance in the noise of a disturbed line, and an adapter taken wrongly
  // for one that echoes would cut the cards' answers from then on.
  const bool poll = Frame.size() == 4 && static_cast<uint8_t>(Frame[0]) <= 15;
  probe_ = poll ? Frame : ByteString();
  tail_.clear();
}

int EchoFilter::Filter(uint8_t* Bytes, int Count, bool& Found) {
  Found = false;
  int kept = 0;
  for (int i = 0; i < Count; ++i) {
    const char b = static_cast<char>(Bytes[i]);
    if (echoes_) {
      if (!due_.empty() && due_.front() == b) {
        due_.erase(0, 1);
        continue;
      }
      // Not what was sent: the rest of that echo is lost (a disturbed line).
      due_.clear();
    } else if (!probe_.empty()) {
      tail_ += b;
      if (tail_.size() > probe_.size()) tail_.erase(0, 1);
      if (tail_ == probe_) {
        echoes_ = Found = true;
        probe_.clear();
        tail_.clear();
      }
    }
    Bytes[kept++] = Bytes[i];
  }
  return kept;
}

}  // namespace velt
