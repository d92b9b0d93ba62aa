#pragma once
// Whether a Windows test runs under Wine, which differs from Windows in a
// few documented ways that the tests name where they meet them.
#include <windows.h>

namespace velt::testing {

// Wine's own ntdll exports wine_get_version; Windows' does not.
inline bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace velt::testing
