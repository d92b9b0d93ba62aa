#pragma once
// The firmware image a program file carries: its RCDATA resource RC_DANE.
#include <cstdint>
#include <span>

#include "app/win32/win32_api.h"

namespace velt {

// The resource's bytes in Module (this program when null); empty when it
// has none (the loader then reports the built-in image missing).
std::span<const uint8_t> ImageResource(HMODULE Module = nullptr);

}  // namespace velt
