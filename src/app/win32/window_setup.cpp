/*
 * Shared helpers for making windows: class registration, child controls, and sizes and fonts
 * fitted to the screen. Layouts are given in pixels at 96 dpi, and both Scaled and the fonts use
 * the one value from ScreenDpi, so controls and their texts grow together.
 */
#include "app/win32/window_setup.h"

namespace velt {

void RegisterWindowClass(const wchar_t* Name, WNDPROC Proc, HBRUSH Background) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Registering the same name twice would fail, so a class that exists already keeps its first
  // procedure and background.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), Name, &wc)) return;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = Background ? Background : GetSysColorBrush(COLOR_BTNFACE);
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  wc.lpszClassName = Name;
  RegisterClassExW(&wc);
}

static int ScreenDpi() {
  // Read at the first call and kept for the rest of the process; 96 is used when the device
  // reports nothing usable.
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    const int d = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return d > 0 ? d : 96;
  }();
  return dpi;
}

// MulDiv rounds to the nearest: at 120 dpi, 75 gives 75 * 120 / 96 = 93.75 and so 94.
int Scaled(int Pixels) { return MulDiv(Pixels, ScreenDpi(), 96); }

HWND CreateChild(HWND Parent, const wchar_t* Class, const wchar_t* Text, DWORD Style, int X, int Y, int W, int H,
                 int Id, HFONT Font, bool Scale) {
  if (Scale) X = Scaled(X), Y = Scaled(Y), W = Scaled(W), H = Scaled(H);
  HWND h = CreateWindowExW(0, Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr), nullptr);
  // The control uses the font without owning it; whoever made the font deletes it after the
  // control is gone.
  if (Font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  return h;
}

static int CALLBACK FoundFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM Found) {
  *reinterpret_cast<bool*>(Found) = true;
  // Returning 0 ends the enumeration, as one match is enough.
  return 0;
}

bool HasFont(const wchar_t* Family) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, Family, LF_FACESIZE);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &lf, FoundFont, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

static HFONT MakeFont(const wchar_t* Family, int Height, bool Bold) {
  return CreateFontW(Height, 0, 0, 0, Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, Family);
}

HFONT UiFont(int Points, bool Bold) {
  const wchar_t* family = HasFont(L"MS Sans Serif") ? L"MS Sans Serif" : L"Microsoft Sans Serif";
  // A negative height sets the size of the characters themselves, without the leading above them.
  // A point is 1/72 inch, so 8 points at 96 dpi are 8 * 96 / 72 = 10.67, rounded to 11 pixels.
  return MakeFont(family, -MulDiv(Points, ScreenDpi(), 72), Bold);
}

HFONT ArialFont(int Pixels, bool Bold) { return MakeFont(L"Arial", -Scaled(Pixels), Bold); }

}  // namespace velt
