// The Windows port list: a serial driver map written to a key of the test's
// own (string values only, natural order, descriptions), and the real map,
// which holds the COM port that VELT_TEST_COM names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "serial/port_list_win32.h"

using namespace velt;

namespace {

// A key below HKEY_CURRENT_USER that lives as long as the object.
class ScratchKey {
 public:
  ScratchKey() : path_("Software\\velt-port-list-test-" + std::to_string(std::random_device()())) {
    ::RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~ScratchKey() {
    ::RegCloseKey(key_);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
  }
  bool Valid() const { return key_ != nullptr; }
  void Put(const std::string& Name, DWORD Type, const std::string& Data) {
    ::RegSetValueExA(key_, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.c_str()),
                     static_cast<DWORD>(Data.size() + 1));
  }
  // A string value written through the wide-character call.
  void PutWide(const std::wstring& Name, const std::wstring& Data) {
    ::RegSetValueExW(key_, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                     static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t)));
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  HKEY key_ = nullptr;
};

std::string Describe(const std::string& Port) { return Port == "COM10" ? "USB Serial Port (COM10)" : ""; }

}  // namespace

TEST(WindowsPortList, StringValuesOnlyInNaturalOrderWithDescriptions) {
  ScratchKey key;
  ASSERT_TRUE(key.Valid());
  key.Put("\\Device\\VCP0", REG_SZ, "COM10");
  key.Put("\\Device\\Serial1", REG_SZ, "COM2");
  key.Put("\\Device\\Odd", REG_BINARY, "COM7");  // another data type: skipped
  key.Put("\\Device\\Serial0", REG_EXPAND_SZ, "COM1");
  const DWORD number = 5;
  ::RegSetKeyValueA(HKEY_CURRENT_USER, key.Path().c_str(), "\\Device\\Number", REG_DWORD, &number, sizeof number);

  const std::vector<PortInfo> ports = ListSerialPortsIn(RegistryRoot::CurrentUser, key.Path(), Describe);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].Path, "COM1");
  EXPECT_EQ(ports[1].Path, "COM2");
  EXPECT_EQ(ports[2].Path, "COM10");
  EXPECT_EQ(ports[0].Description, "");
  EXPECT_EQ(ports[2].Description, "USB Serial Port (COM10)");
}

TEST(WindowsPortList, NamesBeyondTheCodePageComeOutAsUtf8) {
  ScratchKey key;
  ASSERT_TRUE(key.Valid());
  // "COM3 – Übertragung" and "端口4": no single-byte code page holds both.
  key.PutWide(L"\\Device\\\u00dcbertragung", L"COM3 \u2013 \u00dcbertragung");
  key.PutWide(L"\\Device\\\u7aef\u53e3", L"\u7aef\u53e3" L"4");

  std::vector<std::string> paths;
  for (const PortInfo& p : ListSerialPortsIn(RegistryRoot::CurrentUser, key.Path(), Describe)) paths.push_back(p.Path);
  EXPECT_THAT(paths, ::testing::UnorderedElementsAre("COM3 \xe2\x80\x93 \xc3\x9c" "bertragung",
                                                     "\xe7\xab\xaf\xe5\x8f\xa3" "4"));
}

TEST(WindowsPortList, NoKeyOrAnEmptyKeyGivesNoPorts) {
  ScratchKey key;
  ASSERT_TRUE(key.Valid());
  EXPECT_TRUE(ListSerialPortsIn(RegistryRoot::CurrentUser, key.Path(), Describe).empty());
  EXPECT_TRUE(ListSerialPortsIn(RegistryRoot::CurrentUser, key.Path() + "\\missing", Describe).empty());
}

TEST(WindowsPortList, TheSystemMapListsTheMappedPort) {
  const char* port = std::getenv("VELT_TEST_COM");
  if (!port || !*port) GTEST_SKIP() << "VELT_TEST_COM names no COM port";
  bool found = false;
  for (const PortInfo& p : ListSerialPorts()) found = found || p.Path == port;
  EXPECT_TRUE(found) << port << " is not in the serial driver map";
}
