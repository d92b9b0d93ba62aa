#pragma once
// What a program file carries as RCDATA resources: the firmware image
// RC_DANE, the product picture CARD_JPG.
#include <cstdint>
#include <span>

#include "app/win32/win32_api.h"

namespace velt {

// The resource's bytes in Module (this program when null); empty when it
// has none (the loader then reports the built-in image missing).
std::span<const uint8_t> ImageResource(HMODULE Module = nullptr);

// The RCDATA resource Name of Module (this program when null); empty when
// there is none.
std::span<const uint8_t> ProgramResource(const wchar_t* Name, HMODULE Module = nullptr);

}  // namespace velt
