#include "serial/os_port_posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "support/holder_process.h"
#include "support/pty.h"

using namespace velt;
using namespace velt::testing;

namespace {

std::shared_ptr<PortDevice> OpenSlave(const Pty& pty) {
  OpenFailure why = OpenFailure::None;
  std::string detail;
  auto dev = PortDevice::Open(pty.SlavePath(), why, detail);
  EXPECT_TRUE(dev) << DescribeOpenFailure(why, pty.SlavePath(), detail);
  return dev;
}

}  // namespace

TEST(PortDevice, ParityAsAskedOfTheDriverAndAsThePtyKeepsIt) {
  // A pty drops PARENB but keeps PARODD and CMSPAR: whether parity is on at
  // all shows only in what was asked of the driver.
  struct Case {
    TParity parity;
    bool parenb, parodd, cmspar;
  };
  const Case cases[] = {{paNone, false, false, false}, {paEven, true, false, false},
                        {paNone, false, false, false}, {paOdd, true, true, false},
                        {paMark, true, true, true},    {paSpace, true, false, true},
                        {paNone, false, false, false}};
  Pty pty;
  auto dev = OpenSlave(pty);
  ASSERT_TRUE(dev);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.parity));
    dev->ApplyParity(c.parity);  // the pty's refusal of PARENB may be reported
    EXPECT_EQ((RequestedCflag(*dev) & PARENB) != 0, c.parenb);
    const termios t = pty.Settings();
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.cmspar);
  }
}

TEST(PortDevice, OneAndAHalfStopBitsFollowTheDataBitsAskedFor) {
  // A pty keeps 8 data bits whatever it is told, so only the size asked for
  // can allow 1.5 stop bits; four data bits are never asked for.
  struct Case {
    TDatabits databits;
    tcflag_t asked;
    bool oneAndAHalf;
  };
  const Case cases[] = {{da8, CS8, false}, {da5, CS5, true}, {da6, CS6, false},
                        {da5, CS5, true},  {da7, CS7, false}, {da4, CS7, false}};
  Pty pty;
  auto dev = OpenSlave(pty);
  ASSERT_TRUE(dev);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.databits));
    ASSERT_TRUE(dev->ApplyStopbits(sb1_0));
    dev->ApplyDatabits(c.databits);
    EXPECT_EQ(RequestedCflag(*dev) & CSIZE, c.asked);
    EXPECT_EQ(dev->ApplyStopbits(sb1_5), c.oneAndAHalf);
    EXPECT_EQ((pty.Settings().c_cflag & CSTOPB) != 0, c.oneAndAHalf);
  }
}

TEST(PortDevice, AClosedDeviceRefusesEverySetting) {
  Pty pty;
  auto dev = OpenSlave(pty);
  ASSERT_TRUE(dev);
  EXPECT_NE(dev->NativeHandle(), 0);
  dev->Close();
  EXPECT_TRUE(dev->IsClosed());
  EXPECT_FALSE(dev->ApplyBaudRate(cbr9600));
  EXPECT_FALSE(dev->ApplyParity(paNone));
  EXPECT_FALSE(dev->ApplyStopbits(sb1_0));
  EXPECT_FALSE(dev->ApplyDatabits(da8));
  EXPECT_EQ(dev->BytesWaiting(), -1);
}

TEST(ModemLineEvents, AChangedLineIsAnEventAndTheRingEndingIsOne) {
  struct Case {
    uint32_t before, now, events;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, kMsCtsOn, kEvCts},
      {kMsCtsOn, 0, kEvCts},
      {kMsCtsOn, kMsCtsOn, 0},
      {0, kMsDsrOn, kEvDsr},
      {kMsRlsdOn, 0, kEvRlsd},
      {0, kMsRingOn, 0},  // the ring indicator counts when it goes off
      {kMsRingOn, 0, kEvRing},
      {kMsCtsOn | kMsRingOn, kMsDsrOn, kEvCts | kEvDsr | kEvRing},
      {0, kMsCtsOn | kMsDsrOn | kMsRlsdOn | kMsRingOn, kEvCts | kEvDsr | kEvRlsd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.before << " -> " << c.now);
    EXPECT_EQ(ModemLineEvents(c.before, c.now), c.events);
  }
}

// A tty's settings outlive its descriptor: whatever another program left on
// the port (hardware or software flow control above all, which would hold
// our output or swallow the bytes 0x11 and 0x13 of an answer) is cleared by
// Open. A pty ignores CRTSCTS but keeps it, so the settings are read back.
TEST(PortDevice, OpenClearsWhatAnotherProgramLeftOnThePort) {
  struct Flag {
    const char* name;
    tcflag_t termios::*field;
    tcflag_t bit;
  };
  const Flag left[] = {
      {"crtscts", &termios::c_cflag, CRTSCTS}, {"ixon", &termios::c_iflag, IXON},
      {"ixoff", &termios::c_iflag, IXOFF},     {"ixany", &termios::c_iflag, IXANY},
      {"istrip", &termios::c_iflag, ISTRIP},   {"icrnl", &termios::c_iflag, ICRNL},
      {"parmrk", &termios::c_iflag, PARMRK},   {"opost", &termios::c_oflag, OPOST},
      {"echo", &termios::c_lflag, ECHO},       {"icanon", &termios::c_lflag, ICANON},
      {"isig", &termios::c_lflag, ISIG},       {"iexten", &termios::c_lflag, IEXTEN},
  };
  Pty pty;
  {
    // Another program's settings, made on the port itself.
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    for (const Flag& f : left) t.*f.field |= f.bit;
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | CREAD);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);
    const termios before = pty.Settings();
    for (const Flag& f : left) ASSERT_NE(before.*f.field & f.bit, 0u) << f.name << " did not stay on the port";
  }
  auto dev = OpenSlave(pty);
  ASSERT_TRUE(dev);
  const termios t = pty.Settings();
  for (const Flag& f : left) EXPECT_EQ(t.*f.field & f.bit, 0u) << f.name << " is still on";
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// Output that nothing drains (here a pty whose other side never reads; on a
// real port a flow control the driver keeps) ends the write once its bytes
// would have gone out at the speed in force, plus the margin: the worker is
// never held for ever. Without the time-out the write would wait until the
// device was closed.
TEST(PortDevice, AWriteThatCannotDrainEndsAfterItsTime) {
  Pty pty;
  auto dev = OpenSlave(pty);
  ASSERT_TRUE(dev);
  dev->ApplyBaudRate(cbr921600);
  const std::string bytes(256 * 1024, 'x');  // far more than a pty holds
  auto write = std::async(std::launch::async, [&] {
    return dev->Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  });
  const int limitMs = WriteTimeoutMs(static_cast<int>(bytes.size()), 921600);
  // Generous: a busy machine may be slow to wake the writer.
  const bool ended = write.wait_for(std::chrono::milliseconds(limitMs * 6)) == std::future_status::ready;
  if (!ended) dev->Close();  // so that the test can end
  ASSERT_TRUE(ended) << "the write did not end in " << limitMs * 6 << " ms";
  const int n = write.get();
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<int>(bytes.size()));
}

// The other side of the line gone (a USB adapter pulled out; here the pty's
// master closed): the device says so, and a failure that may pass does not.
TEST(PortDevice, ADeviceWhoseLineIsGoneSaysSo) {
  Pty pty;
  auto dev = OpenSlave(pty);
  ASSERT_TRUE(dev);
  EXPECT_FALSE(dev->Gone());
  EXPECT_FALSE(dev->Lost());
  pty.CloseMaster();
  EXPECT_TRUE(dev->Gone());
  EXPECT_TRUE(dev->Lost());
  EXPECT_NE(dev->TakeErrors() & kCeMode, 0);
}

// A program that reads the port without any lock would take the cards'
// answers: the port is busy while another process has it open, and the
// reason names that process. The master side of a pseudo-terminal, which a
// simulated bus holds, is another device and does not count.
TEST(PortDevice, APortAnotherProcessHasOpenIsBusyNamingIt) {
  HolderProcess bus;  // holds the master side alone
  const std::string slave = bus.Device();
  ASSERT_FALSE(slave.empty()) << "python3 could not make a pseudo-terminal";
  OpenFailure why = OpenFailure::None;
  std::string detail;
  EXPECT_TRUE(PortDevice::Open(slave, why, detail)) << DescribeOpenFailure(why, slave, detail);

  HolderProcess other(slave);
  ASSERT_EQ(other.Device(), slave) << "python3 could not open " << slave;
  EXPECT_FALSE(PortDevice::Open(slave, why, detail));
  EXPECT_EQ(why, OpenFailure::Busy);
  EXPECT_EQ(DescribeOpenFailure(why, slave, detail),
            slave + ": port busy: held by " + std::to_string(other.Pid()) + " (python3)");

  other.Exit();
  EXPECT_TRUE(PortDevice::Open(slave, why, detail)) << DescribeOpenFailure(why, slave, detail);
}

TEST(WriteTimeout, TheBytesAtTwelveBitsEachPlusTheMargin) {
  struct Row {
    int count;
    uint32_t baud;
    int ms;
  };
  const Row rows[] = {{0, 4800, kWriteMarginMs},          {1, 4800, 3 + kWriteMarginMs},
                      {400, 4800, 1000 + kWriteMarginMs}, {57600, 57600, 12000 + kWriteMarginMs},
                      {100, 110, 10910 + kWriteMarginMs}, {10, 921600, 1 + kWriteMarginMs}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.count) + " bytes at " + std::to_string(r.baud));
    EXPECT_EQ(WriteTimeoutMs(r.count, r.baud), r.ms);
  }
}

// A port the user may not open is named with its group and mode, so that the
// operator learns which group to join (not always dialout: uucp, tty, a
// group of a udev rule's own).
TEST(PortDevice, APortThatMayNotBeOpenedNamesItsGroupAndMode) {
  const std::string file = "/tmp/velt-access-" + std::to_string(::getpid());
  {
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0640);
    ::close(fd);
  }
  const group* g = ::getgrgid(::getegid());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(DeviceAccess("/dev/null"), "group root, mode crw-rw-rw-");
  EXPECT_EQ(DeviceAccess(file), std::string("group ") + g->gr_name + ", mode -rw-r-----");
  EXPECT_EQ(DeviceAccess(file + ".none"), "");
  ::unlink(file.c_str());
  EXPECT_EQ(DescribeOpenFailure(OpenFailure::Permission, "/dev/ttyUSB0", "group uucp, mode crw-rw----"),
            "/dev/ttyUSB0: permission denied (the device has group uucp, mode crw-rw----; the user must be in the "
            "group uucp)");
  EXPECT_EQ(DescribeOpenFailure(OpenFailure::Permission, "/dev/ttyUSB0", "Permission denied"),
            "/dev/ttyUSB0: permission denied (the user must be in the dialout group)");
}
