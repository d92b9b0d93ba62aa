// Any text as Intel HEX input of the image tool: never a crash, and what is
// read writes back to the same bytes at the same addresses.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "firmware/intel_hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace velt;
  std::istringstream in(std::string(reinterpret_cast<const char*>(Data), Size));
  Payload p;
  HexError e;
  if (!ReadIntelHex(in, p, e)) return 0;
  std::stringstream text;
  WriteIntelHex(text, p);
  Payload back;
  if (!ReadIntelHex(text, back, e)) std::abort();
  const auto a = p.Segments(), b = back.Segments();
  if (a.size() != b.size()) std::abort();
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Address != b[i].Address || a[i].Bytes != b[i].Bytes) std::abort();
  return 0;
}
