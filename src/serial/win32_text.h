#pragma once
// Texts from the system on Windows: the wide-character (UTF-16) calls give
// them whatever the code page, and the program keeps them as UTF-8.
#include <windows.h>

#include <string>

namespace velt {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& Text);
// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& Text);

// The system's text for an error code, without the line break and full stop
// it ends with ("error N" when the system has none).
std::string SystemText(DWORD Error);

}  // namespace velt
