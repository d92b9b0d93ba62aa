#include "serial/os_port_posix.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <string>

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
