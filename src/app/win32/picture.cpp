/*
 * Decodes an image through OLE: the bytes are copied into global memory, wrapped in a stream and
 * loaded as an IPicture, which the object holds until it is destroyed. When there are no bytes or
 * loading fails, picture_ stays null and Draw does nothing.
 */
#include "app/win32/picture.h"

#include <objbase.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>

namespace velt {

Picture::Picture(std::span<const uint8_t> Bytes) {
  if (Bytes.empty()) return;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  if (!memory) return;
  std::memcpy(GlobalLock(memory), Bytes.data(), Bytes.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it at its last Release; it is freed here only
  // when no stream was made.
  if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
    GlobalFree(memory);
    return;
  }
  if (OleLoadPicture(stream, static_cast<LONG>(Bytes.size()), FALSE, IID_IPicture,
                     reinterpret_cast<void**>(&picture_)) != S_OK)
    picture_ = nullptr;
  stream->Release();
}

Picture::~Picture() {
  if (picture_) picture_->Release();
}

void Picture::Draw(HDC Dc, const RECT& Area) const {
  if (!picture_) return;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture_->get_Width(&w);
  picture_->get_Height(&h);
  if (w <= 0 || h <= 0) return;
  const int areaW = Area.right - Area.left, areaH = Area.bottom - Area.top;
  // The smaller ratio makes both sides fit: a 1000 by 1000 picture in a 400 by 200 area gets 0.2,
  // is drawn 200 by 200 and starts 100 pixels in.
  const double scale = std::min(static_cast<double>(areaW) / w, static_cast<double>(areaH) / h);
  const int drawW = static_cast<int>(w * scale), drawH = static_cast<int>(h * scale);
  // The picture's own y axis points upwards, so the source starts at h and its height is -h.
  picture_->Render(Dc, Area.left + (areaW - drawW) / 2, Area.top + (areaH - drawH) / 2, drawW, drawH, 0, h, w, -h,
                   nullptr);
}

}  // namespace velt
