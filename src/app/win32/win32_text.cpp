/*
 * Converts texts and dates for the window's controls. The 256 Latin-1 codes are also the first 256
 * of UTF-16, so texts are converted one character at a time, with no code page involved.
 */
#include "app/win32/win32_text.h"

#include "app/model/about_lines.h"

namespace velt {

std::wstring Wide(const std::string& Latin1) {
  std::wstring w;
  w.reserve(Latin1.size());
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes U+00E9 and not
  // 0xFFE9.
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
    // A CR gets an LF unless one already follows, so a CR LF pair stays as it is and a CR at the
    // very end is completed too.
    if (c == '\r' && (i + 1 == Latin1.size() || Latin1[i + 1] != '\n')) w += L'\n';
  }
  return w;
}

std::string WindowText(HWND Window) {
  std::wstring w(static_cast<size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  // The extra place is for the terminator; cutting to the number of characters copied removes it
  // again.
  w.resize(static_cast<size_t>(GetWindowTextW(Window, w.data(), static_cast<int>(w.size()))));
  return Narrow(w);
}

std::string ImageBuildDate(const TFirmHeader& Header) {
  const CivilDate d = DateTimeToCivil(UnixToDateTime(BuildSeconds(Header)));
  return ShortDateText(d.Year, d.Month, d.Day);
}

std::string ShortDateText(int Year, unsigned Month, unsigned Day) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(Year);
  t.wMonth = static_cast<WORD>(Month);
  t.wDay = static_cast<WORD>(Day);
  wchar_t text[80] = L"";
  // If the system rejects the date, text stays empty and so does the result.
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, 80);
  return Narrow(text);
}

}  // namespace velt
