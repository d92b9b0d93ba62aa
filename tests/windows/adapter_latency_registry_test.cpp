// An FTDI adapter's latency timer read from a registry tree of the test's
// own, laid out as the driver keeps it below Enum\FTDIBUS, and the note said
// when it is slow.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <random>
#include <string>

#include "serial/adapter_latency.h"

using namespace velt;

namespace {

// Enum\FTDIBUS of the test's own below HKEY_CURRENT_USER, removed with the
// object.
class FtdiTree {
 public:
  FtdiTree() : top_("Software\\velt-latency-test-" + std::to_string(std::random_device()())) {}
  ~FtdiTree() { ::RegDeleteTreeA(HKEY_CURRENT_USER, top_.c_str()); }
  std::string Root() const { return "HKCU\\" + top_ + "\\FTDIBUS"; }
  // A device's "Device Parameters" key with its port name and, when given,
  // its timer.
  bool Device(const std::string& Id, const std::string& Port, std::optional<DWORD> TimerMs) {
    const std::string path = top_ + "\\FTDIBUS\\" + Id + "\\0000\\Device Parameters";
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    bool ok = ::RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(Port.c_str()),
                               static_cast<DWORD>(Port.size() + 1)) == ERROR_SUCCESS;
    if (TimerMs)
      ok = ok && ::RegSetValueExA(key, "LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*TimerMs),
                                  sizeof(DWORD)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
  }

 private:
  std::string top_;
};

}  // namespace

TEST(WindowsAdapterLatency, TheTimerBesideThePortsNameAndTheNoteAbove2Ms) {
  std::string root;
  {
    FtdiTree tree;
    ASSERT_TRUE(tree.Device("VID_0403+PID_6001+A10K1234A", "COM7", 16));
    ASSERT_TRUE(tree.Device("VID_0403+PID_6001+A10K5678A", "COM8", 1));
    ASSERT_TRUE(tree.Device("VID_0403+PID_6015+DN00ABCDA", "COM5", std::nullopt));
    root = tree.Root();

    struct Row {
      std::string port;
      std::optional<int> ms;
    } rows[] = {
        {"COM7", 16}, {"\\\\.\\COM7", 16}, {"com8", 1}, {"\\\\.\\com8", 1},
        {"COM9", std::nullopt},  // no device has it
        {"COM5", std::nullopt},  // its device keeps no timer
        {"COM", std::nullopt},   {"", std::nullopt},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.port);
      const std::optional<AdapterLatency> got = ReadAdapterLatency(r.port, root);
      ASSERT_EQ(got.has_value(), r.ms.has_value());
      const std::string note = SlowAdapterNote(r.port, got);
      EXPECT_EQ(!note.empty(), r.ms && *r.ms > kSlowAdapterMs) << note;
      if (!got) continue;
      EXPECT_EQ(got->Ms, *r.ms);
      // Where to change it names the port as Windows shows it.
      EXPECT_NE(got->Control.find("Device Manager"), std::string::npos) << got->Control;
      EXPECT_NE(got->Control.find(*r.ms == 16 ? "COM7" : "COM8"), std::string::npos) << got->Control;
    }
  }
  // The tree is gone with the test.
  HKEY key = nullptr;
  EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER, root.substr(5).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_FALSE(ReadAdapterLatency("COM7", root).has_value());
}

TEST(WindowsAdapterLatency, NothingFromAMissingOrUnknownRoot) {
  for (const std::string root : {"HKCU\\Software\\velt-latency-test-missing\\FTDIBUS", "HKXX\\Software", "", "HKCU"})
    EXPECT_FALSE(ReadAdapterLatency("COM7", root).has_value()) << root;
}
