#pragma once
// Small firmware images for engine tests: Lines program lines of 32 bytes,
// the first holding the identity block of the firmware.
#include <cstring>
#include <memory>
#include <vector>

#include "firmware/image_info.h"
#include "firmware/image_writer.h"

namespace velt::testing {

struct SmallImage {
  std::vector<TLDane> Lines;
  Payload Data;
  // The same lines as the loader gives them, for an update to send.
  std::shared_ptr<const FirmwareImage> Image;
};

inline SmallImage MakeSmallImage(int Lines, const char* Version = "305", const char* Date = "24122026") {
  std::vector<uint8_t> bytes(static_cast<size_t>(Lines) * 32);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  SmallImage img;
  if (bytes.size() >= 0x100 + 17) {
    std::memcpy(bytes.data() + 0x100, "VELTFW", 6);
    std::memcpy(bytes.data() + 0x106, Version, 3);
    std::memcpy(bytes.data() + 0x109, Date, 8);
  }
  img.Data.Add(0, bytes.data(), bytes.size());
  ByteString image;
  std::string why;
  BuildImage(img.Data, {"3.05", 1798070400, 32, 77}, image, why);
  img.Lines = ParseImage({reinterpret_cast<const uint8_t*>(image.data()), image.size()}).Records;
  img.Image = std::make_shared<const FirmwareImage>(FirmwareImage{{}, img.Lines});
  return img;
}

// Segments must match in order and division too: the same bytes split differently count as
// unequal.
inline bool SameBytes(const std::vector<Segment>& a, const std::vector<Segment>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Address != b[i].Address || a[i].Bytes != b[i].Bytes) return false;
  return true;
}

}  // namespace velt::testing
