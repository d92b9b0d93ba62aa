// The Windows port list: the serial driver map in the registry, and the
// devices' friendly names from SetupAPI, read through the wide-character
// calls and kept as UTF-8.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

#include "serial/port_list_win32.h"
#include "serial/win32_text.h"

namespace velt {

namespace {

// The device class of serial and parallel ports ("Ports").
const GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// String data of Size bytes, its terminating null (if any) dropped.
std::string StringData(const std::vector<wchar_t>& data, DWORD size) {
  std::wstring s(data.data(), std::min<size_t>(size / sizeof(wchar_t), data.size()));
  while (!s.empty() && s.back() == L'\0') s.pop_back();
  return Utf8FromWide(s);
}

}  // namespace

std::vector<PortInfo> ListSerialPortsIn(RegistryRoot Root, const std::string& Key,
                                        const std::function<std::string(const std::string&)>& Describe) {
  std::vector<PortInfo> out;
  HKEY key = nullptr;
  // Read-only: an ordinary user is refused anything more on this key.
  if (::RegOpenKeyExW(Root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      WideFromUtf8(Key).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return out;
  DWORD count = 0, maxName = 0, maxData = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                         nullptr, nullptr) == ERROR_SUCCESS) {
    // maxName counts characters, maxData bytes.
    std::vector<wchar_t> name(maxName + 1), data(maxData / sizeof(wchar_t) + 1);
    for (DWORD i = 0; i < count; ++i) {
      DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size() * sizeof(wchar_t)),
            type = 0;
      if (::RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &dataLen) != ERROR_SUCCESS)
        continue;
      if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
      const std::string port = StringData(data, dataLen);
      if (!port.empty()) {
        PortInfo p;
        p.Path = port;
        out.push_back(p);
      }
    }
  }
  ::RegCloseKey(key);
  std::sort(out.begin(), out.end(), [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.Path, b.Path); });
  for (PortInfo& p : out) p.Description = Describe(p.Path);
  return out;
}

std::function<std::string(const std::string&)> FriendlyPortNames() {
  std::map<std::string, std::string> names;
  const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set != INVALID_HANDLE_VALUE) {
    SP_DEVINFO_DATA dev{};
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
      // The port's name sits in the device's own key; the friendly name is
      // a property of the device.
      std::string port;
      const HKEY key = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
      if (key != INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> data(256);
        DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t)), type = 0;
        if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
          port = StringData(data, size);
        ::RegCloseKey(key);
      }
      std::vector<wchar_t> friendly(512);
      DWORD size = 0;
      if (!port.empty() && ::SetupDiGetDeviceRegistryPropertyW(set, &dev, SPDRP_FRIENDLYNAME, nullptr,
                                                               reinterpret_cast<BYTE*>(friendly.data()),
                                                               static_cast<DWORD>(friendly.size() * sizeof(wchar_t)),
                                                               &size))
        names[port] = StringData(friendly, size);
    }
    ::SetupDiDestroyDeviceInfoList(set);
  }
  return [names = std::move(names)](const std::string& port) {
    const auto it = names.find(port);
    return it == names.end() ? std::string() : it->second;
  };
}

std::vector<PortInfo> ListSerialPorts() {
  return ListSerialPortsIn(RegistryRoot::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", FriendlyPortNames());
}

// "COMn" and "\\.\COMn" open as they are.
std::string PortNameDevice(const std::string& PortName) { return PortName; }

}  // namespace velt
