/*
 * Shows details of the loaded firmware image in a small popup whose client area is filled by one
 * list box. Show has FormShow refill the list from the firmware's header, then centres the window
 * and gives the list the keyboard. Closing only hides the window, so the same handles serve each
 * later Show. Proc finds its object in the window's user data and ListProc in its subclass data,
 * both set by the constructor.
 */
#include "app/win32/about_window.h"

#include <commctrl.h>

#include <vector>

#include "app/model/about_lines.h"
#include "app/win32/win32_text.h"
#include "app/win32/window_setup.h"
#include "velt_version.h"

namespace velt {

namespace {
constexpr const wchar_t* kClassName = L"TFAbout";
}  // namespace

AboutWindow::AboutWindow(const TFirmWare& Firmware) : firmware_(Firmware) {
  RegisterWindowClass(kClassName, Proc);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  // The size wanted is that of the client area; AdjustWindowRectEx adds the frame and caption
  // round it, so the list fits exactly.
  RECT r{0, 0, Scaled(563), Scaled(186)};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  window_ = CreateWindowExW(exStyle, kClassName, L"", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  font_ = UiFont(8, true);
  silver_ = CreateSolidBrush(RGB(192, 192, 192));
  list_ = CreateChild(window_, L"LISTBOX", L"", LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 0, 563, 186, kListBox1, font_);
  SendMessageW(list_, LB_SETITEMHEIGHT, 0, Scaled(13));
  SetWindowSubclass(list_, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

AboutWindow::~AboutWindow() {
  // Both ways back to this object are cut before the windows go, so messages sent during
  // destruction take the default path. The font and brush are deleted last, when no control uses
  // them.
  RemoveWindowSubclass(list_, ListProc, 1);
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  DeleteObject(font_);
  DeleteObject(silver_);
}

void AboutWindow::FormShow() {
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  TFirmHeader h;
  firmware_.GetHeader(h);
  std::vector<std::string> lines = AboutLines(h, ImageBuildDate(h));
  lines.push_back(ProgramVersionLine(kProjectVersion, kGitDescription));
  for (const std::string& line : lines)
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line).c_str()));
}

void AboutWindow::Show() {
  FormShow();
  RECT r, screen;
  GetWindowRect(window_, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centred on the work area, which leaves out the taskbar: 1920 wide with a window 570 wide gives
  // a left edge of 675. SWP_NOSIZE makes the two zeros for the size ignored.
  SetWindowPos(window_, HWND_TOPMOST, screen.left + (screen.right - screen.left - w) / 2,
               screen.top + (screen.bottom - screen.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(window_);
  SetFocus(list_);  // its keys: Escape and Enter close it
}

LRESULT CALLBACK AboutWindow::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* self = reinterpret_cast<AboutWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (self) {
    switch (Msg) {
      case WM_CTLCOLORLISTBOX:
        SetBkColor(reinterpret_cast<HDC>(W), RGB(192, 192, 192));
        // The list paints its background with this brush, which stays owned by the object.
        return reinterpret_cast<LRESULT>(self->silver_);
      case WM_ACTIVATE:
        if (LOWORD(W) != WA_INACTIVE) SetFocus(self->list_);
        return 0;
      case WM_CLOSE:
        ShowWindow(Wnd, SW_HIDE);  // it lives for the whole run
        return 0;
    }
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

LRESULT CALLBACK AboutWindow::ListProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Self) {
  const bool closingKey = Msg == WM_KEYDOWN && (W == VK_ESCAPE || W == VK_RETURN);
  if (Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN || closingKey) {
    ShowWindow(reinterpret_cast<AboutWindow*>(Self)->window_, SW_HIDE);
    return 0;
  }
  if (Msg == WM_CHAR && (W == 27 || W == '\r')) return 0;  // no beep
  return DefSubclassProc(Wnd, Msg, W, L);
}

}  // namespace velt
