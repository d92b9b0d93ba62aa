/*
 * Builds throwaway sysfs trees under the temp directory and checks which ttys ListSerialPortsIn
 * reports from them, in what order and with what text. The functions take their roots as
 * arguments, so no real hardware is consulted. Each tree carries the process id in its name, which
 * keeps parallel runs apart. The last test checks NaturalLess on bare names, without any tree.
 */
#include "serial/port_list_linux.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace velt;
namespace fs = std::filesystem;

TEST(PortList, RealPortsFromAFakeSysfsTree) {
  const fs::path root = fs::temp_directory_path() / ("velt-sysfs-" + std::to_string(::getpid()));
  // A failed ASSERT returns before the closing remove_all, so a tree can be left behind; a later
  // run given the same process id must not inherit it.
  fs::remove_all(root);
  auto tty = [&](const std::string& name) { return root / "class" / "tty" / name; };
  auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the listing reads it.
    std::ofstream(p) << text << "\n";
  };
  // serial8250: ttyS0 and ttyS10 have UARTs, ttyS1 has none.
  write(tty("ttyS0") / "type", "4");
  fs::create_directories(tty("ttyS0") / "device");
  write(tty("ttyS10") / "type", "4");
  fs::create_directories(tty("ttyS10") / "device");
  // Differs from ttyS0 only in its type, so its absence from the result comes from the 0 alone.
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
  // The product file lies two directories above the link's target, not above the link, so it is
  // found only by following the link.
  fs::create_directory_symlink(usbdev / "1-1:1.0" / "ttyUSB0", tty("ttyUSB0") / "device");
  // Virtual terminals have no device.
  fs::create_directories(tty("tty1"));

  const auto ports = ListSerialPortsIn(root.string(), "/dev");
  // Six ttys go in and four come out: ttyS1 and tty1 drop out. ASSERT, because the indexing below
  // needs all four.
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].Path, "/dev/ttyS0");
  EXPECT_EQ(ports[1].Path, "/dev/ttyS2");
  // Plain string order would put ttyS10 ahead of ttyS2.
  EXPECT_EQ(ports[2].Path, "/dev/ttyS10");
  EXPECT_EQ(ports[3].Path, "/dev/ttyUSB0");
  EXPECT_EQ(ports[3].Description, "FT232R USB UART (FTDI)");
  EXPECT_EQ(ports[0].Description, "");

  // A root that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(ListSerialPortsIn((root / "nothing").string()).empty());
  fs::remove_all(root);
}

// Two USB adapters told apart: each one's driver (the tty's device's driver
// link), its USB serial number and its link in /dev/serial/by-id.
TEST(PortList, EachAdapterWithItsDriverSerialNumberAndStableName) {
  const fs::path root = fs::temp_directory_path() / ("velt-sysfs-usb-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path sys = root / "sys", dev = root / "dev", byId = dev / "serial" / "by-id";
  auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
  };
  // An empty serial means no serial file is made, an empty link no by-id entry; both are expected
  // back as empty strings. Rows must stay in listing order, since the checks pair them with the
  // ports by index.
  struct Adapter {
    std::string tty, usb, driver, serial, link;
  };
  const Adapter adapters[] = {
      {"ttyUSB0", "1-1", "ftdi_sio", "A10K5XYZ", "usb-FTDI_FT232R_USB_UART_A10K5XYZ-if00-port0"},
      {"ttyUSB1", "1-2", "ch341", "", "usb-1a86_USB_Serial-if00-port0"},
      {"ttyUSB2", "1-3", "cp210x", "0001", ""},
  };
  fs::create_directories(sys / "bus" / "usb-serial" / "drivers");
  fs::create_directories(byId);
  for (const Adapter& a : adapters) {
    const fs::path usbdev = sys / "devices" / "usb1" / a.usb;
    // The same for all three, so it cannot be what tells the drivers apart.
    write(usbdev / "idVendor", "0403");
    if (!a.serial.empty()) write(usbdev / "serial", a.serial);
    const fs::path port = usbdev / (a.usb + ":1.0") / a.tty;
    fs::create_directories(port);
    fs::create_directories(sys / "bus" / "usb-serial" / "drivers" / a.driver);
    fs::create_directory_symlink("../../../bus/usb-serial/drivers/" + a.driver, port / "driver");
    fs::create_directories(sys / "class" / "tty" / a.tty);
    fs::create_directory_symlink(port, sys / "class" / "tty" / a.tty / "device");
    // Two levels up from serial/by-id is dev, so the target reads dev/ttyUSB0. That node is never
    // created: the match has to work without the target existing.
    if (!a.link.empty()) fs::create_symlink("../../" + a.tty, byId / a.link);
  }
  // A link to a port that is not there leads nowhere listed.
  fs::create_symlink("../../ttyUSB9", byId / "usb-Gone_Adapter-if00-port0");
  // A board's UART: its driver says nothing of an adapter.
  write(sys / "class" / "tty" / "ttyS0" / "type", "4");
  fs::create_directories(sys / "devices" / "platform" / "serial8250" / "ttyS0");
  fs::create_directory_symlink("../../../bus/serial-base/drivers/port",
                               sys / "devices" / "platform" / "serial8250" / "ttyS0" / "driver");
  fs::create_directory_symlink(sys / "devices" / "platform" / "serial8250" / "ttyS0",
                               sys / "class" / "tty" / "ttyS0" / "device");

  auto ports = ListSerialPortsIn(sys.string(), dev.string());
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].Path, (dev / "ttyS0").string());
  EXPECT_EQ(ports[0].Driver, "");
  // With ttyS0 gone, ports[i] lines up with adapters[i].
  ports.erase(ports.begin());
  for (size_t i = 0; i < 3; ++i) {
    const Adapter& a = adapters[i];
    SCOPED_TRACE(a.tty);
    EXPECT_EQ(ports[i].Path, (dev / a.tty).string());
    EXPECT_EQ(ports[i].Driver, a.driver);
    EXPECT_EQ(ports[i].Serial, a.serial);
    EXPECT_EQ(ports[i].ById, a.link.empty() ? "" : (byId / a.link).string());
  }
  fs::remove_all(root);
}

TEST(PortList, NaturalOrder) {
  // Digits count as a number: 2 is below 10, though the character '2' is above '1'.
  EXPECT_TRUE(NaturalLess("ttyS2", "ttyS10"));
  EXPECT_FALSE(NaturalLess("ttyS10", "ttyS2"));
  EXPECT_TRUE(NaturalLess("ttyACM0", "ttyS0"));
  EXPECT_TRUE(NaturalLess("COM9", "COM10"));
  // Equal names must not be less than each other, or the order would be unfit for std::sort.
  EXPECT_FALSE(NaturalLess("a", "a"));
}
