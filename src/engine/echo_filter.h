#pragma once
// The echo of an adapter whose receiver stays on while it sends: every byte
// the program sends comes back to it, ahead of the cards' answers.
//
// A card never sends a poll's bytes (an address and three capitals), so a
// poll coming back tells such an adapter for certain; every process sends
// polls before its first boot frame.
// From then on each frame sent is expected back, byte for byte and in order,
// and is left out of what the cards said: a boot frame's echo begins with
// EE EE and the address, as a card's reply does, and could otherwise be
// taken for one. While no echo has been seen nothing is left out.
#include <cstdint>

#include "tools/bytes.h"

namespace velt {

// The log line written when a process first sees the echo.
inline constexpr const char* kEchoFoundNote =
    "The adapter hands back every byte sent (its receiver stays on while sending): "
    "the echo is left out of the cards' answers";

class EchoFilter {
 public:
  // A new process: whether the adapter echoes is not known yet.
  void Reset();
  // The port has been opened again: nothing sent before is on its way back.
  void PortOpened();
  // A frame about to be written to the port.
  void Sent(const ByteString& Frame);
  // Received bytes, in place: the echo is taken out; the count of the bytes
  // kept. Found is set when these bytes showed the echo for the first time.
  int Filter(uint8_t* Bytes, int Count, bool& Found);
  bool Echoes() const { return echoes_; }

 private:
  bool echoes_ = false;
  ByteString probe_;  // the last plain frame sent, while no echo has been seen
  ByteString tail_;   // the bytes received since, as many as the probe has
  ByteString due_;    // bytes sent whose echo has not come back yet
};

}  // namespace velt
