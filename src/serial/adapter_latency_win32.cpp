// The latency timer of a USB serial adapter on Windows: FTDI's driver keeps
// it, readable by any user, beside the port's name in each device's
// "Device Parameters" key (Enum\FTDIBUS\<device>\<instance>\Device Parameters,
// values LatencyTimer and PortName).
#include <windows.h>

#include <cwctype>
#include <vector>

#include "serial/adapter_latency.h"
#include "serial/win32_text.h"

namespace velt {

namespace {

// An open key, closed with the object.
class Key {
 public:
  // A key that cannot be opened leaves key_ null instead of raising an error, so callers test
  // get() before they read from it.
  Key(HKEY Parent, const std::wstring& Path) {
    if (::RegOpenKeyExW(Parent, Path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

  std::vector<std::wstring> SubKeys() const {
    std::vector<std::wstring> names;
    // Registry key names have at most 255 characters, which leaves room for the terminator.
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      // RegEnumKeyExW takes the buffer size in len and puts the name's length there, so it must be
      // set again for each key.
      DWORD len = 256;
      const LONG rc = ::RegEnumKeyExW(key_, i, name, &len, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc == ERROR_SUCCESS) names.emplace_back(name, len);
    }
    return names;
  }

  std::wstring String(const wchar_t* Name) const {
    wchar_t data[64] = L"";
    // The size is in bytes and holds back one character of the buffer, so at most 63 are read. A
    // longer value makes the query fail and gives an empty string.
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    if (::RegQueryValueExW(key_, Name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      return L"";
    // The registry may store a string with or without its terminator, and the size includes one
    // that is stored. Trailing nulls are therefore cut off, or comparisons with the port name
    // would fail.
    std::wstring s(data, size / sizeof(wchar_t));
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    return s;
  }

  std::optional<DWORD> Dword(const wchar_t* Name) const {
    DWORD value = 0, size = sizeof value, type = 0;
    // Type and size are both checked, so a value of another kind counts as absent instead of being
    // read as a number.
    if (::RegQueryValueExW(key_, Name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
      return std::nullopt;
    return value;
  }

 private:
  HKEY key_ = nullptr;
};

// "HKLM\..." or "HKCU\..." (also spelt out): the root and the path below it.
bool SplitRoot(const std::string& Path, HKEY& Root, std::wstring& Below) {
  // Without a backslash, substr takes the whole text as the root and Below stays empty, which
  // opens the root key itself. Root names are matched in upper case only.
  const size_t slash = Path.find('\\');
  const std::string root = Path.substr(0, slash);
  if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") Root = HKEY_LOCAL_MACHINE;
  else if (root == "HKCU" || root == "HKEY_CURRENT_USER") Root = HKEY_CURRENT_USER;
  else return false;
  Below = slash == std::string::npos ? L"" : WideFromUtf8(Path.substr(slash + 1));
  return true;
}

// "COM7", "com7" and "\\.\COM7" name the same port.
std::wstring PortKey(const std::string& Port) {
  // The four characters of the device prefix are dropped before the case is folded, so "\\.\com7"
  // and "COM7" both become "COM7".
  std::wstring w = WideFromUtf8(Port.rfind("\\\\.\\", 0) == 0 ? Port.substr(4) : Port);
  for (wchar_t& c : w) c = static_cast<wchar_t>(std::towupper(c));
  return w;
}

}  // namespace

std::optional<AdapterLatency> ReadAdapterLatency(const std::string& Port, const std::string& SysRoot,
                                                 const std::string&) {
  const std::wstring port = PortKey(Port);
  HKEY rootKey = nullptr;
  std::wstring below;
  // SplitRoot fills rootKey and below, so it has to succeed before the key is opened.
  if (port.empty() || !SplitRoot(SysRoot, rootKey, below)) return std::nullopt;
  const Key devices(rootKey, below);
  if (!devices.get()) return std::nullopt;
  // Walks two levels, devices and then their instances, because the port name is stored under each
  // instance.
  for (const std::wstring& device : devices.SubKeys()) {
    const Key instances(devices.get(), device);
    if (!instances.get()) continue;
    for (const std::wstring& instance : instances.SubKeys()) {
      const Key params(instances.get(), instance + L"\\Device Parameters");
      // Both names go through PortKey, so spelling differences do not matter. An instance without
      // a PortName yields an empty string, which cannot match because port is not empty here.
      if (!params.get() || PortKey(Utf8FromWide(params.String(L"PortName"))) != port) continue;
      const std::optional<DWORD> ms = params.Dword(L"LatencyTimer");
      // The first instance with this port name decides: if it keeps no timer, the search ends
      // without a result.
      if (!ms) return std::nullopt;
      // The text for the operator uses the port name as the registry spells it, so a caller's
      // "com7" can appear as "COM7".
      const std::string name = Utf8FromWide(params.String(L"PortName"));
      return AdapterLatency{static_cast<int>(*ms),
                            "Device Manager: " + name + "'s Properties, Port Settings, Advanced..., Latency Timer (msec)"};
    }
  }
  return std::nullopt;
}

}  // namespace velt
