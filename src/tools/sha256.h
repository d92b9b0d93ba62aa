#pragma once
// SHA-256 (FIPS 180-4) of a run of bytes, as 64 lower-case hex digits: how
// the history names the image an update wrote.
#include <cstdint>
#include <span>
#include <string>

namespace velt {

std::string Sha256Hex(std::span<const uint8_t> Bytes);

}  // namespace velt
