#include "serial/comm64.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <vector>

#include "support/cpu_time.h"
#include "support/pty.h"

using namespace velt;
using namespace velt::testing;
using namespace std::chrono;

namespace {

class CommTest : public ::testing::Test {
 protected:
  void TearDown() override {
    comm.Close();
    // Event threads end by themselves once the UI side has served them.
    EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000));
  }
  QueueUiThread ui;
  Pty pty;
  TComm64 comm{ui};
};


}  // namespace

TEST_F(CommTest, OpenCloseReopenAndTheDevPrefix) {
  EXPECT_EQ(comm.CommHandle(), -1);
  comm.DeviceName = "/nonexistent/ttyX";
  EXPECT_FALSE(comm.Open());
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(comm.CommHandle(), -1);
  EXPECT_EQ(comm.LastOpenFailure(), OpenFailure::NoDevice);
  EXPECT_NE(comm.LastOpenError().find("no such device"), std::string::npos);

  comm.DeviceName = pty.SlavePath().substr(5);  // "pts/N": opens as /dev/pts/N
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  EXPECT_TRUE(comm.IsOpen());
  EXPECT_EQ(TC32Thread::LiveCount(), 1);
  comm.Close();
  EXPECT_EQ(comm.CommHandle(), 0);
  EXPECT_FALSE(comm.IsOpen());
  comm.DeviceName = pty.SlavePath();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(comm.Open());  // an open port is closed and reopened
  ASSERT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 1; }, 5000));

  const char ping[] = "ping";
  EXPECT_EQ(comm.Write(ping, 4), 4);
  EXPECT_EQ(pty.Receive(), "ping");
}

TEST_F(CommTest, APortHeldElsewhereIsBusy) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  TComm64 other(ui);
  other.DeviceName = pty.SlavePath();
  EXPECT_FALSE(other.Open());
  EXPECT_EQ(other.LastOpenFailure(), OpenFailure::Busy);
  EXPECT_NE(other.LastOpenError().find("busy"), std::string::npos);
  comm.Close();
  EXPECT_TRUE(other.Open());
  other.Close();
}

TEST_F(CommTest, LineSettingsAsTheOtherSideReadsThem) {
  comm.DeviceName = pty.SlavePath();
  // Assigned while closed: stored, applied by the next Open.
  comm.SetBaudRate(cbr57600);
  comm.SetParity(paNone);
  comm.SetStopbits(sb2_0);
  ASSERT_TRUE(comm.Open());
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B57600);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(comm.RequestedCflag() & PARENB);

  // Applied at once while open. A pty drops PARENB, so parity is checked
  // through what was asked of termios.
  comm.SetBaudRate(cbr4800);
  comm.SetParity(paEven);
  comm.SetStopbits(sb1_0);
  t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B4800);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(comm.RequestedCflag() & PARENB);
  EXPECT_FALSE(comm.RequestedCflag() & PARODD);

  // A refused setting is dropped; the ones around it stay.
  comm.SetStopbits(sb1_5);  // not with 8 data bits
  comm.SetDatabits(da4);    // no such size here
  comm.SetBaudRate(cbr921600);
  t = pty.Settings();
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&t), B921600);
  EXPECT_EQ(comm.Stopbits(), sb1_5);  // the property keeps the new value
}

TEST_F(CommTest, ABurstGivesOneEventCoveringIt) {
  comm.DeviceName = pty.SlavePath();
  std::vector<int32_t> counts;
  std::string got;
  comm.OnRxCharSignal = [&](TComm64& c, int32_t count) {
    counts.push_back(count);
    std::string buf(static_cast<size_t>(count), '\0');
    const int32_t n = c.Read(buf.data(), count);
    if (n > 0) got.append(buf.data(), static_cast<size_t>(n));
  };
  ASSERT_TRUE(comm.Open());
  const std::string burst(300, 'B');
  pty.Send(burst);
  // Nothing is dispatched until this thread pumps, so the whole burst is
  // waiting by then.
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 300; }));
  ASSERT_TRUE(ui.PumpUntil([&] { return got.size() == 300; }, 5000));
  EXPECT_EQ(counts, std::vector<int32_t>{300});
  EXPECT_EQ(got, burst);
}

TEST_F(CommTest, BytesLeftUnreadAreReportedWithTheNextArrival) {
  comm.DeviceName = pty.SlavePath();
  std::vector<int32_t> counts;
  comm.OnRxCharSignal = [&](TComm64& c, int32_t count) {
    counts.push_back(count);
    char buf[4];
    c.Read(buf, 4);  // reads fewer than were waiting
  };
  ASSERT_TRUE(comm.Open());
  pty.Send("0123456789");
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 10; }));
  ASSERT_TRUE(ui.PumpUntil([&] { return !counts.empty(); }, 5000));
  // The 6 bytes left behind are not news by themselves.
  ui.PumpUntil([] { return false; }, 200);
  EXPECT_EQ(counts, std::vector<int32_t>{10});
  pty.Send("A");
  ASSERT_TRUE(ui.PumpUntil([&] { return counts.size() == 2; }, 5000));
  EXPECT_EQ(counts[1], 7);
}

TEST_F(CommTest, ReadEndsAQuarterSecondAfterTheLastByte) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  pty.Send("abc");
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 3; }));
  char buf[10];
  const auto t0 = steady_clock::now();
  EXPECT_EQ(comm.Read(buf, 10), 3);
  const auto ms = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  EXPECT_GE(ms, 240);
  EXPECT_LT(ms, 3000);
}

TEST_F(CommTest, CloseInsideTheReceiveHandlerDoesNotBlock) {
  comm.DeviceName = pty.SlavePath();
  bool closedInside = false;
  comm.OnRxCharSignal = [&](TComm64& c, int32_t) {
    c.Close();
    closedInside = !c.IsOpen();
  };
  ASSERT_TRUE(comm.Open());
  pty.Send("x");
  ASSERT_TRUE(ui.PumpUntil([&] { return closedInside; }, 5000));
  EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000));
}

TEST_F(CommTest, CloseRightAfterOpenStopsTheThread) {
  comm.DeviceName = pty.SlavePath();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(comm.Open());
    comm.Close();
  }
  EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000));
}

TEST_F(CommTest, TransfersThatMoveNothing) {
  char b[4] = {};
  EXPECT_EQ(comm.Write(b, 0), -2);
  EXPECT_EQ(comm.Read(b, 0), -1);
  EXPECT_EQ(comm.FailCount(), 0);
  EXPECT_LE(comm.Write(b, 4), 0);  // not open
  EXPECT_LE(comm.Read(b, 4), 0);
  EXPECT_EQ(comm.FailCount(), 2);
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  EXPECT_EQ(comm.FailCount(), 0);
}

TEST_F(CommTest, TheOtherEndHangingUpEndsInAClosedPortWithoutSpinning) {
  comm.DeviceName = pty.SlavePath();
  std::vector<int32_t> errors;
  comm.OnErrorSignal = [&](TComm64&, int32_t e) { errors.push_back(e); };
  ASSERT_TRUE(comm.Open());
  pty.CloseMaster();  // the adapter pulled out
  ASSERT_TRUE(ui.PumpUntil([&] { return !errors.empty(); }, 5000));
  EXPECT_TRUE(errors[0] & CE_MODE);

  const double cpu0 = CpuSeconds();
  ui.PumpUntil([] { return false; }, 500);
  EXPECT_LT(CpuSeconds() - cpu0, 0.2) << "the event thread spins on the hung-up line";
  EXPECT_EQ(errors.size(), 1u);

  const char frame[] = "\x03RNG";
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(comm.Write(frame, 4), 0);
    EXPECT_TRUE(comm.IsOpen());
  }
  EXPECT_LE(comm.Write(frame, 4), 0);  // the fourth in a row closes the port
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(comm.CommHandle(), 0);
}

TEST_F(CommTest, TheFinalPurgeNeverReachesAReusedDescriptor) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  const intptr_t oldHandle = comm.CommHandle();
  pty.Send("old");
  // The event thread now waits for this thread to run its hand-over.
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 3; }));
  Pty second;
  comm.Close();

  TComm64 other(ui);
  other.DeviceName = second.SlavePath();
  ASSERT_TRUE(other.Open());
  ASSERT_EQ(other.CommHandle(), oldHandle) << "the system did not reuse the descriptor";
  second.Send("new bytes");
  ASSERT_TRUE(Eventually([&] { return other.InQueue() == 9; }));

  // Let the old thread finish: its purge must not touch the new port.
  ASSERT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 1; }, 5000));
  EXPECT_EQ(other.InQueue(), 9);
  other.Close();
}

TEST_F(CommTest, DispatchFiresInOrderAndSkipsEmptySlots) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  pty.Send("12345");
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 5; }));
  std::vector<std::string> fired;
  comm.OnRxCharSignal = [&](TComm64&, int32_t n) { fired.push_back("rx" + std::to_string(n)); };
  comm.OnBreakSignal = [&](TComm64&) { fired.push_back("break"); };
  comm.OnDSRSignal = [&](TComm64&, bool s) { fired.push_back(s ? "dsr1" : "dsr0"); };
  comm.OnErrorSignal = [&](TComm64&, int32_t) { fired.push_back("err"); };
  comm.OnCTSSignal = [&](TComm64&, bool) { fired.push_back("cts"); };  // a pty has no modem lines
  comm.OnTxEmptySignal = [&](TComm64&) {
    fired.push_back("txempty");
    throw std::runtime_error("handler failure");
  };
  comm.OnRingSignal = [&](TComm64&) { fired.push_back("ring"); };
  comm.DispatchEvents(nullptr, TC32EventType::All().Mask());
  EXPECT_EQ(fired, (std::vector<std::string>{"rx5", "break", "dsr1", "err", "ring", "txempty"}));
  EXPECT_EQ(TC32EventType::All().Mask(), 0x1FFu);
  EXPECT_EQ((TC32EventType() << evRxChar << evError).Mask(), 0x81u);
}
