#pragma once
// The About window "FAbout": a tool window on top of the others, centred,
// listing the loaded image's version, date and origin, the loader line and
// the program's own version.
// Any mouse button on the list, Escape or Enter closes it.
#include "app/win32/win32_api.h"

#include "firmware/firmware.h"

namespace velt {

class AboutWindow {
 public:
  static constexpr int kListBox1 = 301;
  explicit AboutWindow(const TFirmWare& Firmware);
  ~AboutWindow();
  HWND Handle() const { return window_; }
  HWND List() const { return list_; }
  // Rebuilds the lines and shows the window without blocking.
  void Show();
  void FormShow();

 private:
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  static LRESULT CALLBACK ListProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR Self);
  const TFirmWare& firmware_;
  HWND window_ = nullptr, list_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH silver_ = nullptr;
};

}  // namespace velt
