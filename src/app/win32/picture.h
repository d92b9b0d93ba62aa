#pragma once
// A picture decoded from the bytes of an image file (JPEG, BMP, GIF) by the
// system, drawn centred in an area with its proportions kept.
#include <cstdint>
#include <span>

#include "app/win32/win32_api.h"

struct IPicture;

namespace velt {

class Picture {
 public:
  explicit Picture(std::span<const uint8_t> Bytes);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool Empty() const { return picture_ == nullptr; }
  void Draw(HDC Dc, const RECT& Area) const;

 private:
  IPicture* picture_ = nullptr;
};

}  // namespace velt
