#include "app/win32/win32_text.h"

namespace velt {

std::wstring Wide(const std::string& Latin1) {
  std::wstring w;
  w.reserve(Latin1.size());
  for (unsigned char c : Latin1) w += static_cast<wchar_t>(c);
  return w;
}

std::string Narrow(const std::wstring& Text) {
  std::string s;
  s.reserve(Text.size());
  for (wchar_t c : Text) s += c < 256 ? static_cast<char>(c) : '?';
  return s;
}

std::wstring WithLineBreaks(const std::string& Latin1) {
  std::wstring w;
  for (size_t i = 0; i < Latin1.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Latin1[i]);
    w += static_cast<wchar_t>(c);
    if (c == '\r' && (i + 1 == Latin1.size() || Latin1[i + 1] != '\n')) w += L'\n';
  }
  return w;
}

std::string WindowText(HWND Window) {
  std::wstring w(static_cast<size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  w.resize(static_cast<size_t>(GetWindowTextW(Window, w.data(), static_cast<int>(w.size()))));
  return Narrow(w);
}

}  // namespace velt
