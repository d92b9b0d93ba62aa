#pragma once
// The image built into the programs (the demo firmware, packed at build time).
#include <cstdint>
#include <span>

namespace velt {
std::span<const uint8_t> BuiltInImage();
}
