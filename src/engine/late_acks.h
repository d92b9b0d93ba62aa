#pragma once
// Acknowledgements still due to program lines sent more than once.
//
// A line's acknowledgement is the card's address and one scrambled byte
// behind EE EE, so two lines' acknowledgements are the same bytes about one
// time in 256. A line sent twice draws two acknowledgements; the second may
// come after the line was taken as written and a later line is awaited. If
// that later line's acknowledgement is the same bytes, the late copy would
// pass for it, and a line the card never received would count as written.
// So a line is taken as acknowledged only when more copies of its
// acknowledgement have come than earlier lines still owe with those bytes.
#include <cstdint>
#include <map>

#include "tools/bytes.h"

namespace velt {

class LateAcks {
 public:
  // A new card: nothing is owed.
  void Clear() { due_.clear(); }
  // Whether the line whose acknowledgement is Reply is acknowledged, Seen
  // copies of Reply having come since its first send. When it is, the copies
  // its Sends draw beyond those seen are owed from then on.
  bool Take(const ByteString& Reply, int Sends, int Seen, uint32_t Now);

 private:
  struct Owed {
    int Count = 0;
    uint32_t Since = 0;  // when the line was taken as acknowledged
  };
  std::map<ByteString, Owed> due_;
};

}  // namespace velt
