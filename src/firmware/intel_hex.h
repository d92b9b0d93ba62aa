#pragma once
// Intel HEX reading and writing: data (00), end of file (01), extended
// segment (02) and extended linear (04) address records; start-address
// records (03, 05) are accepted and ignored.
#include <istream>
#include <ostream>
#include <string>

#include "firmware/payload.h"

namespace velt {

struct HexError {
  int Line = 0;  // 1-based; 0 when the error is not tied to one line
  std::string What;
};

// False with Error set on the first bad line.
bool ReadIntelHex(std::istream& In, Payload& Out, HexError& Error);
void WriteIntelHex(std::ostream& Out, const Payload& In);

}  // namespace velt
