// Any bytes as a firmware image: the loader never crashes, and what it
// accepts holds only records that check.
#include <cstdint>
#include <cstdlib>

#include "firmware/image_info.h"
#include "firmware/record_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace velt;
  const ImageInfo info = ReadImageInfo({Data, Size});
  if (!info.Ok()) return 0;
  for (const TLDane& line : info.Parsed.Records) {
    PlainRecord r;
    std::string why;
    if (!DecodeRecord(DescrambleRecord(line.Data, line.Seed), r, why)) std::abort();
  }
  if (info.Parsed.Header.FormatVersion != "09") std::abort();
  return 0;
}
