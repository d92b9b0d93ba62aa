#pragma once
// The firmware that velt-image packs: Intel HEX or raw bytes. A name ending
// in .hex, .ihex or .ihx (any case) is Intel HEX; so is content that begins
// with ':' and reads as Intel HEX, whatever its name (with a note); anything
// else is raw bytes from a base address. A format given decides alone.
#include <cstdint>
#include <string>

#include "firmware/payload.h"

namespace velt::image {

enum class InputFormat { Auto, Hex, Bin };

struct PackInput {
  Payload Data;
  std::string Note;  // how the format was chosen when the name did not tell; empty otherwise
};

// True when the name says Intel HEX.
bool NamedAsHex(const std::string& Path);

// Empty when Path was read into Out; otherwise why not ("line 3: ...",
// "holds no data", ...).
std::string ReadPackInput(const std::string& Path, InputFormat Format, uint32_t Base, PackInput& Out);

}  // namespace velt::image
