// Texts between the system's UTF-16 and the program's UTF-8, and the
// system's error texts.
#include "serial/win32_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace velt;

namespace {

// A valid UTF-8 sequence, checked by hand (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool ValidUtf8(const std::string& S) {
  for (size_t i = 0; i < S.size();) {
    const unsigned char c = static_cast<unsigned char>(S[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > S.size()) return false;
    unsigned cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(S[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

TEST(Win32Text, NonAsciiTextsRoundTrip) {
  struct Row {
    std::wstring wide;
    std::string utf8;
  } rows[] = {
      {L"", ""},
      {L"COM3", "COM3"},
      // "Prolific USB-to-Serial Comm Port (COM3) – Übertragung"
      {L"Prolific USB-to-Serial Comm Port (COM3) \u2013 \u00dcbertragung",
       "Prolific USB-to-Serial Comm Port (COM3) \xe2\x80\x93 \xc3\x9c" "bertragung"},
      // "USB 串行端口 (COM5)"
      {L"USB \u4e32\u884c\u7aef\u53e3 (COM5)", "USB \xe4\xb8\xb2\xe8\xa1\x8c\xe7\xab\xaf\xe5\x8f\xa3 (COM5)"},
      // Cyrillic "Порт", and a character beyond the first plane (a surrogate pair)
      {L"\u041f\u043e\u0440\u0442 \U0001F50C", "\xd0\x9f\xd0\xbe\xd1\x80\xd1\x82 \xf0\x9f\x94\x8c"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    EXPECT_EQ(Utf8FromWide(r.wide), r.utf8);
    EXPECT_EQ(WideFromUtf8(r.utf8), r.wide);
    EXPECT_EQ(WideFromUtf8(Utf8FromWide(r.wide)), r.wide);
  }
}

TEST(Win32Text, InvalidSequencesKeepTheTextAroundThem) {
  // A lone byte of a sequence, a cut-off sequence, an overlong '/', a byte
  // that is never UTF-8.
  for (const std::string bad : {"a\x80z", "a\xe4\xb8z", "a\xc0\xafz", "a\xffz", "\xe4"}) {
    const std::wstring w = WideFromUtf8(bad);
    SCOPED_TRACE(bad);
    EXPECT_EQ(w.find(L'\0'), std::wstring::npos);
    ASSERT_FALSE(w.empty());
    if (bad.size() > 1) {
      EXPECT_EQ(w.front(), L'a');
      EXPECT_EQ(w.back(), L'z');
    }
    EXPECT_TRUE(ValidUtf8(Utf8FromWide(w)));
  }
  // A lone surrogate from UTF-16.
  const std::string s = Utf8FromWide(std::wstring(L"a") + wchar_t(0xD800) + L"z");
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(ValidUtf8(s)) << s;
  EXPECT_EQ(s.front(), 'a');
  EXPECT_EQ(s.back(), 'z');
}

TEST(Win32Text, SystemTextIsOneCleanLine) {
  for (const DWORD error : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED)}) {
    const std::string text = SystemText(error);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(ValidUtf8(text));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), ' ');
  }
  // A code the system has no text for.
  EXPECT_EQ(SystemText(0x2000FFFF), "error " + std::to_string(0x2000FFFF));
}
