#include "serial/port_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace velt;
namespace fs = std::filesystem;

TEST(PortList, RealPortsFromAFakeSysfsTree) {
  const fs::path root = fs::temp_directory_path() / ("velt-sysfs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto tty = [&](const std::string& name) { return root / "class" / "tty" / name; };
  auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
  };
  // serial8250: ttyS0 and ttyS10 have UARTs, ttyS1 has none.
  write(tty("ttyS0") / "type", "4");
  fs::create_directories(tty("ttyS0") / "device");
  write(tty("ttyS10") / "type", "4");
  fs::create_directories(tty("ttyS10") / "device");
  write(tty("ttyS1") / "type", "0");
  fs::create_directories(tty("ttyS1") / "device");
  write(tty("ttyS2") / "type", "4");
  fs::create_directories(tty("ttyS2") / "device");
  // A USB adapter: the product sits above the device.
  const fs::path usbdev = root / "devices" / "usb1" / "1-1";
  write(usbdev / "product", "FT232R USB UART");
  write(usbdev / "manufacturer", "FTDI");
  fs::create_directories(usbdev / "1-1:1.0" / "ttyUSB0");
  fs::create_directories(tty("ttyUSB0"));
  fs::create_directory_symlink(usbdev / "1-1:1.0" / "ttyUSB0", tty("ttyUSB0") / "device");
  // Virtual terminals have no device.
  fs::create_directories(tty("tty1"));

  const auto ports = ListSerialPorts(root.string(), "/dev");
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].Path, "/dev/ttyS0");
  EXPECT_EQ(ports[1].Path, "/dev/ttyS2");
  EXPECT_EQ(ports[2].Path, "/dev/ttyS10");
  EXPECT_EQ(ports[3].Path, "/dev/ttyUSB0");
  EXPECT_EQ(ports[3].Description, "FT232R USB UART (FTDI)");
  EXPECT_EQ(ports[0].Description, "");

  EXPECT_TRUE(ListSerialPorts((root / "nothing").string()).empty());
  fs::remove_all(root);
}

TEST(PortList, NaturalOrder) {
  EXPECT_TRUE(NaturalLess("ttyS2", "ttyS10"));
  EXPECT_FALSE(NaturalLess("ttyS10", "ttyS2"));
  EXPECT_TRUE(NaturalLess("ttyACM0", "ttyS0"));
  EXPECT_TRUE(NaturalLess("COM9", "COM10"));
  EXPECT_FALSE(NaturalLess("a", "a"));
}
