#pragma once
// Builds a firmware image from a payload: header, then records of at most
// LineSize data bytes that never bridge a gap, the last one of type 0x01.
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/payload.h"
#include "tools/bytes.h"

namespace velt {

struct ImageOptions {
  std::string Version;           // at most 10 characters
  int64_t BuildTime = 0;         // Unix seconds
  size_t LineSize = 128;         // 1..255
  std::optional<uint64_t> Seed;  // reproducible keys when set
};

// False with Why set when the options or the payload cannot make an image.
bool BuildImage(const Payload& In, const ImageOptions& Options, ByteString& Image, std::string& Why);

}  // namespace velt
