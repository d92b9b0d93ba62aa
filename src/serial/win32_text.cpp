/*
 * Converts text between UTF-16 and UTF-8 with a measuring call followed by a filling one, and
 * builds error messages on top of that conversion.
 */
#include "serial/win32_text.h"

namespace velt {

std::string Utf8FromWide(const std::wstring& Text) {
  if (Text.empty()) return "";
  // The explicit length keeps embedded nulls and leaves the terminating one out of n, which counts
  // bytes.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr,
                                      nullptr);
  if (n <= 0) return "";
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring WideFromUtf8(const std::string& Text) {
  if (Text.empty()) return L"";
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  if (n <= 0) return L"";
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), w.data(), n);
  return w;
}

std::string SystemText(DWORD Error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast and the
  // LocalFree below; inserts such as %1 stay unexpanded because no arguments are passed.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Error,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : L"";
  if (text) ::LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  // A message trimmed down to nothing also falls back to the number.
  return w.empty() ? "error " + std::to_string(Error) : Utf8FromWide(w);
}

}  // namespace velt
