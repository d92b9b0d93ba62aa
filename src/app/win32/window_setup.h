#pragma once
// What the Win32 windows share: registering a class, creating a child
// control with an id and a font, the fonts, and laid-out pixels scaled to
// the screen's resolution (96 dots per inch is 1:1).
#include "app/win32/win32_api.h"

namespace velt {

void RegisterWindowClass(const wchar_t* Name, WNDPROC Proc, HBRUSH Background = nullptr);
int Scaled(int Pixels);
// A visible child; X, Y, W, H are layout pixels (scaled here).
HWND CreateChild(HWND Parent, const wchar_t* Class, const wchar_t* Text, DWORD Style, int X, int Y, int W, int H,
                 int Id, HFONT Font, bool Scale = true);
// MS Sans Serif (Microsoft Sans Serif where it is missing) at Points.
HFONT UiFont(int Points, bool Bold);
// Arial, Pixels high (layout pixels).
HFONT ArialFont(int Pixels, bool Bold);
// True when the font family is installed.
bool HasFont(const wchar_t* Family);

}  // namespace velt
