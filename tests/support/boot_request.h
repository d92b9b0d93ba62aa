#pragma once
// A boot request as the program builds it: EE EE addr key(hi, lo) cmd, the
// command byte scrambled; K1 receives the key the reply continues from.
#include <cstdint>

#include "tools/bytes.h"
#include "tools/scrambler.h"

namespace velt::testing {

inline ByteString BootRequest(int Addr, uint8_t Cmd, uint16_t Key, uint16_t& K1) {
  ByteString frame("\xEE\xEE", 2);
  frame += static_cast<char>(Addr);
  frame += static_cast<char>(Key >> 8);
  frame += static_cast<char>(Key & 0xFF);
  frame += static_cast<char>(Cmd);
  ByteString out;
  K1 = ScrambleStr(frame, out, 6, Key);
  return out;
}

}  // namespace velt::testing
