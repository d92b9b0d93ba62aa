#include "engine/echo_filter.h"

namespace velt {
namespace {

// Frames whose echo is awaited at most: more means the echo has stopped.
constexpr size_t kMostDue = 16;
// An answer begins as an echo does for at most its first three bytes (EE EE
// and the address, or an address): four bytes that match are the echo.
constexpr size_t kEchoSurelyBegun = 4;

}  // namespace

void EchoFilter::Reset() {
  echoes_ = false;
  PortOpened();
}

void EchoFilter::PortOpened() {
  probe_.clear();
  tail_.clear();
  due_.clear();
  held_.clear();
}

void EchoFilter::Sent(const ByteString& Frame) {
  if (echoes_) {
    due_.push_back(Frame);
    if (due_.size() > kMostDue) {
      due_.pop_front();
      held_.clear();
    }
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

void EchoFilter::Take(char Byte, ByteString& Kept) {
  ByteString pending(1, Byte);
  while (!pending.empty()) {
    const char b = pending.front();
    pending.erase(0, 1);
    if (due_.empty()) {
      Kept += b;
      continue;
    }
    const ByteString candidate = held_ + b;
    // The awaited echo, or the next frame's (the one before never came whole).
    size_t match = 0;
    while (match < due_.size() && due_[match].compare(0, candidate.size(), candidate) != 0) ++match;
    if (match < due_.size()) {
      due_.erase(due_.begin(), due_.begin() + static_cast<long>(match));
      held_ = candidate;
      if (held_.size() == due_.front().size()) {
        due_.pop_front();
        held_.clear();
      }
      continue;
    }
    if (held_.size() >= kEchoSurelyBegun) {
      // The echo went wrong on the way (a disturbed line): what came of it
      // is dropped, the frame given up, and this byte read again.
      due_.pop_front();
      held_.clear();
      pending = ByteString(1, b) + pending;
      continue;
    }
    if (held_.empty()) {
      Kept += b;
      continue;
    }
    // What was held was no echo: its first byte is handed on, the rest read
    // again.
    Kept += held_.front();
    pending = candidate.substr(1) + pending;
    held_.clear();
  }
}

ByteString EchoFilter::Filter(const uint8_t* Bytes, int Count, bool& Found) {
  Found = false;
  ByteString kept;
  for (int i = 0; i < Count; ++i) {
    const char b = static_cast<char>(Bytes[i]);
    if (echoes_) {
      Take(b, kept);
      continue;
    }
    if (!probe_.empty()) {
      tail_ += b;
      if (tail_.size() > probe_.size()) tail_.erase(0, 1);
      if (tail_ == probe_) {
        echoes_ = Found = true;
        probe_.clear();
        tail_.clear();
      }
    }
    kept += b;
  }
  return kept;
}

}  // namespace velt
