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
//
// An answer can come ahead of an echo: on a busy machine a card's answer to
// a frame is read only after the frame was sent again, and it begins as the
// resent frame's echo does (EE EE and the address). So bytes that match the
// start of an echo are held until the echo is whole; if it turns out to be
// something else they are handed on after all. An echo that never comes
// whole (a disturbed line) is given up once the next frame's echo begins.
#include <cstdint>
#include <deque>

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
  // Received bytes: what is left once the echo is taken out (bytes held
  // before as the possible start of an echo come first when they were not
  // one). Found is set when these bytes showed the echo for the first time.
  ByteString Filter(const uint8_t* Bytes, int Count, bool& Found);
  bool Echoes() const { return echoes_; }

 private:
  // One received byte, once the echo is known.
  void Take(char Byte, ByteString& Kept);

  bool echoes_ = false;
  ByteString probe_;  // the last plain frame sent, while no echo has been seen
  ByteString tail_;   // the bytes received since, as many as the probe has
  std::deque<ByteString> due_;  // frames sent whose echo has not come back whole
  ByteString held_;   // received bytes that begin due_.front()'s echo
};

}  // namespace velt
