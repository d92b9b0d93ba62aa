#pragma once
// A byte string: any byte values, zero included, no terminator. Positions in
// the protocol texts count from 1; here they are ordinary 0-based indexes.
#include <cstdint>
#include <string>

namespace velt {
using ByteString = std::string;
}
