#pragma once
// Texts between the model (Latin-1, a carriage return as the line break) and
// the wide-character Win32 controls.
#include "app/win32/win32_api.h"

#include <string>

#include "firmware/firmware.h"

namespace velt {

// Latin-1 to UTF-16, one character per byte.
std::wstring Wide(const std::string& Latin1);
// Back to Latin-1; characters beyond it become '?'.
std::string Narrow(const std::wstring& Text);
// A carriage return on its own becomes the CR LF pair Windows breaks lines at.
std::wstring WithLineBreaks(const std::string& Latin1);
// A window's text, as Latin-1.
std::string WindowText(HWND Window);
// The image's build date in the system's short date format.
std::string ImageBuildDate(const TFirmHeader& Header);
// A date in the user's short date format.
std::string ShortDateText(int Year, unsigned Month, unsigned Day);

}  // namespace velt
