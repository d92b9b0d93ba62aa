#include "serial/comm64.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/comm_port_cases.h"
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
  // The pty's slave by its path and as "pts/N" (opened as /dev/pts/N).
  PortUnderTest Port() {
    return {ui, comm, {pty.SlavePath(), pty.SlavePath().substr(5)}, "/nonexistent/ttyX", [this] { pty.Send("x"); },
            5000};
  }
  QueueUiThread ui;
  Pty pty;
  TComm64 comm{ui};
};


}  // namespace

TEST_F(CommTest, OpenCloseReopenAndTheDevPrefix) {
  OpensClosesAndReopens(Port());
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
  EXPECT_FALSE(t.c_cflag & (PARODD | CMSPAR));

  // Applied at once while open. A pty drops PARENB but keeps PARODD and
  // CMSPAR (that parity is asked of the driver at all is checked on the
  // device itself, in os_port_test).
  comm.SetParity(paOdd);
  ASSERT_TRUE(pty.Settings().c_cflag & PARODD);
  comm.SetBaudRate(cbr4800);
  comm.SetParity(paEven);
  comm.SetStopbits(sb1_0);
  t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B4800);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_FALSE(t.c_cflag & CMSPAR);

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

TEST_F(CommTest, CloseInsideTheReceiveHandlerDoesNotBlock) { CloseInsideTheReceiveHandlerDoesNotBlock(Port()); }

TEST_F(CommTest, CloseRightAfterOpenStopsTheThread) { CloseRightAfterOpenStopsTheThread(Port(), 20); }

TEST_F(CommTest, ReopeningRightAfterCloseNeverFindsItBusy) { ReopeningRightAfterCloseNeverFindsItBusy(Port(), 1000, 25); }

TEST_F(CommTest, TransfersThatMoveNothing) { TransfersThatMoveNothing(Port()); }

TEST_F(CommTest, TheOtherEndHangingUpEndsInAClosedPortWithoutSpinning) {
  comm.DeviceName = pty.SlavePath();
  std::vector<int32_t> errors;
  comm.OnErrorSignal = [&](TComm64&, int32_t e) { errors.push_back(e); };
  ASSERT_TRUE(comm.Open());
  pty.CloseMaster();  // the adapter pulled out
  ASSERT_TRUE(ui.PumpUntil([&] { return !errors.empty(); }, 5000));
  EXPECT_TRUE(errors[0] & kCeMode);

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

namespace {

// Descriptor numbers that a new descriptor could be given, lowest first.
std::vector<int> FreeDescriptors(int Count) {
  std::vector<int> free;
  for (int fd = 0; static_cast<int>(free.size()) < Count; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) free.push_back(fd);
  return free;
}

// Lowers the process's descriptor limit for the lifetime of the object.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t Limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = Limit;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace

TEST_F(CommTest, ReadWaitsForTheFirstByteWithoutATimeLimit) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  std::atomic<bool> returned{false};
  char buf[8] = {};
  auto reader = std::async(std::launch::async, [&] {
    const int32_t n = comm.Read(buf, 3);
    returned = true;
    return n;
  });
  // Longer than the gap between bytes: an empty queue is no reason to end.
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_FALSE(returned) << "Read gave up on an empty input queue";
  pty.Send("abcde");
  ASSERT_EQ(reader.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_EQ(reader.get(), 3);  // ends at Count, the rest stays queued
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(comm.FailCount(), 0);
  EXPECT_TRUE(comm.IsOpen());
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 2; }));
  // A read that has its Count at once does not wait for the 250 ms gap. The
  // quickest of three, so that one stall of a busy machine does not count.
  int64_t quickest = 1000000;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      pty.Send("xy");
      ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 2; }));
    }
    const auto t0 = steady_clock::now();
    EXPECT_EQ(comm.Read(buf, 2), 2);
    quickest = std::min<int64_t>(quickest, duration_cast<milliseconds>(steady_clock::now() - t0).count());
  }
  EXPECT_LT(quickest, 240) << "a read that has its Count waited for the gap";
}

TEST_F(CommTest, CloseFromAnotherThreadEndsAWaitingRead) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  char buf[8];
  auto reader = std::async(std::launch::async, [&] { return comm.Read(buf, 8); });
  std::this_thread::sleep_for(milliseconds(100));  // most likely waiting by now; either way it must end
  comm.Close();
  ASSERT_EQ(reader.wait_for(seconds(10)), std::future_status::ready) << "Read still waits on a closed port";
  EXPECT_EQ(reader.get(), 0);
  EXPECT_FALSE(comm.IsOpen());
}

TEST_F(CommTest, ASuccessfulTransferResetsTheFailureCount) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  // A buffer the system cannot use fails the transfer on an open port.
  struct Step {
    bool ok;
    int32_t failCount;
    bool open;
  };
  const Step steps[] = {{false, 1, true}, {false, 2, true}, {false, 3, true}, {true, 0, true},
                        {false, 1, true}, {false, 2, true}, {false, 3, true}, {false, 4, false}};
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    const int32_t r = s.ok ? comm.Write("ok", 2) : comm.Write(nullptr, 2);
    if (s.ok) EXPECT_EQ(r, 2); else EXPECT_LE(r, 0);
    EXPECT_EQ(comm.FailCount(), s.failCount);
    EXPECT_EQ(comm.IsOpen(), s.open);
  }
}

TEST_F(CommTest, UnreadInputIsDiscardedWhenThePortCloses) {
  // A second descriptor on the same line sees the one input queue.
  const int watcher = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(watcher, 0);
  auto waiting = [watcher] {
    int n = -1;
    ::ioctl(watcher, FIONREAD, &n);
    return n;
  };
  comm.DeviceName = pty.SlavePath();
  int reported = 0;
  comm.OnRxCharSignal = [&](TComm64&, int32_t n) { reported = n; };  // reads nothing
  ASSERT_TRUE(comm.Open());
  pty.Send("unread");
  ASSERT_TRUE(ui.PumpUntil([&] { return reported == 6; }, 5000));
  comm.Close();
  EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000));
  EXPECT_EQ(waiting(), 0);
  ::close(watcher);
}

TEST_F(CommTest, ANewOpenStartsWithAnEmptyInputQueue) {
  // Bytes left in the queue by whoever had the line before.
  const int before = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(before, 0);
  pty.Send("stale");
  ASSERT_TRUE(Eventually([&] {
    int n = 0;
    ::ioctl(before, FIONREAD, &n);
    return n == 5;
  }));
  std::vector<int32_t> counts;
  comm.OnRxCharSignal = [&](TComm64& c, int32_t n) {
    counts.push_back(n);
    char buf[64];
    c.Read(buf, n);
  };
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  EXPECT_EQ(comm.InQueue(), 0);
  pty.Send("new");
  ASSERT_TRUE(ui.PumpUntil([&] { return !counts.empty(); }, 5000));
  EXPECT_EQ(counts.front(), 3);
  ::close(before);
}

TEST_F(CommTest, AThrowingHandlerEndsTheDispatchWhereverItsRowIs) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  pty.Send("12");
  ASSERT_TRUE(Eventually([&] { return comm.InQueue() == 2; }));
  const std::vector<std::string> order = {"rx", "flag", "break", "dsr", "err", "ring", "rlsd", "txempty"};
  std::vector<std::string> fired;
  std::string thrower;
  auto fire = [&](const std::string& name) {
    fired.push_back(name);
    if (name == thrower) throw std::runtime_error("handler failure");
  };
  comm.OnRxCharSignal = [&](TComm64&, int32_t) { fire("rx"); };
  comm.OnRxFlagSignal = [&](TComm64&) { fire("flag"); };
  comm.OnBreakSignal = [&](TComm64&) { fire("break"); };
  comm.OnDSRSignal = [&](TComm64&, bool) { fire("dsr"); };
  comm.OnErrorSignal = [&](TComm64&, int32_t) { fire("err"); };
  comm.OnRingSignal = [&](TComm64&) { fire("ring"); };
  comm.OnRLSDSignal = [&](TComm64&) { fire("rlsd"); };
  comm.OnTxEmptySignal = [&](TComm64&) { fire("txempty"); };
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    thrower = order[i];
    fired.clear();
    comm.DispatchEvents(nullptr, TC32EventType::All().Mask());
    EXPECT_EQ(fired, std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(i) + 1));
  }
}

TEST_F(CommTest, SettingsAreAppliedOneByOneInTheirOrder) {
  // 1.5 stop bits exist only with 5 data bits. Open applies stop bits before
  // data bits, so on a port that has 8 data bits at that moment they are
  // refused; assigned once the port has 5 data bits, they take.
  comm.DeviceName = pty.SlavePath();
  comm.SetDatabits(da5);
  comm.SetStopbits(sb1_5);
  comm.SetBaudRate(cbr9600);
  ASSERT_FALSE(pty.Settings().c_cflag & CSTOPB);
  ASSERT_TRUE(comm.Open());
  termios t = pty.Settings();
  EXPECT_FALSE(t.c_cflag & CSTOPB) << "stop bits were applied after the data bits";
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(comm.Stopbits(), sb1_5);
  comm.SetStopbits(sb1_5);
  EXPECT_TRUE(pty.Settings().c_cflag & CSTOPB);
}

TEST_F(CommTest, ALineIsSetInOneCallInTheOrderOfTheSetters) {
  // Each row is set while the port is open, after the row before it. A pty
  // drops PARENB and keeps 8 data bits, so the data bits show through the
  // stop bits: 1.5 stop bits take only where 5 data bits are in force (a
  // refused setting leaves the one before), and the stop bits go to the
  // driver before the data bits.
  struct Row {
    const char* name;
    LineSettings line;
    speed_t speed;
    bool cstopb, parodd, cmspar;
  };
  const Row rows[] = {
      {"the cards' application line", {cbr4800, da8, paEven, sb1_0}, B4800, false, false, false},
      {"the boot loaders' line", {cbr57600, da8, paNone, sb2_0}, B57600, true, false, false},
      {"odd parity", {cbr9600, da8, paOdd, sb1_0}, B9600, false, true, false},
      {"1.5 stop bits while 8 data bits are in force", {cbr19200, da5, paMark, sb1_5}, B19200, false, true, true},
      {"1.5 stop bits once 5 data bits are in force", {cbr19200, da5, paSpace, sb1_5}, B19200, true, false, true},
      {"back to the application line", {cbr4800, da8, paEven, sb1_0}, B4800, false, false, false},
  };
  comm.DeviceName = pty.SlavePath();
  // Set while closed: stored, and applied by the next Open.
  comm.SetLine({cbr57600, da8, paOdd, sb2_0});
  ASSERT_TRUE(comm.Open());
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B57600);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & PARODD);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    comm.SetLine(r.line);
    t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), r.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.cstopb);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, r.parodd);
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, r.cmspar);
    const LineSettings kept{comm.BaudRate(), comm.Databits(), comm.Parity(), comm.Stopbits()};
    EXPECT_EQ(kept, r.line);
  }
}

TEST_F(CommTest, ParityAsTheOtherSideReadsIt) {
  // A pty drops PARENB but keeps PARODD and CMSPAR: odd, mark and space
  // parity show there (none and even are told apart in os_port_test).
  struct Case {
    TParity parity;
    bool parodd;
    bool cmspar;
  };
  const Case cases[] = {{paOdd, true, false},  {paNone, false, false}, {paEven, false, false},
                        {paMark, true, true},  {paSpace, false, true}, {paOdd, true, false}};
  comm.DeviceName = pty.SlavePath();
  comm.SetParity(paOdd);  // stored while closed, applied by Open
  ASSERT_TRUE(comm.Open());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.parity));
    comm.SetParity(c.parity);
    EXPECT_EQ((pty.Settings().c_cflag & PARODD) != 0, c.parodd);
    EXPECT_EQ((pty.Settings().c_cflag & CMSPAR) != 0, c.cmspar);
  }
}

TEST_F(CommTest, ModemLinesArePolledOnlyWhileAModemHandlerIsAssigned) {
  comm.DeviceName = pty.SlavePath();
  std::string got;
  comm.OnRxCharSignal = [&](TComm64& c, int32_t n) {
    char buf[64];
    const int32_t r = c.Read(buf, n);
    if (r > 0) got.append(buf, static_cast<size_t>(r));
  };
  ASSERT_TRUE(comm.Open());
  pty.Send("a");
  ASSERT_TRUE(ui.PumpUntil([&] { return got == "a"; }, 5000));
  ui.PumpUntil([] { return false; }, 100);
  EXPECT_EQ(comm.ModemQueries(), 0u);

  comm.OnCTSSignal = [](TComm64&, bool) {};
  EXPECT_TRUE(Eventually([&] { return comm.ModemQueries() > 0; })) << "the new handler is never served";

  comm.OnCTSSignal = nullptr;
  pty.Send("b");
  ASSERT_TRUE(ui.PumpUntil([&] { return got == "ab"; }, 5000));
  const uint64_t polls = comm.ModemQueries();
  pty.Send("c");
  ASSERT_TRUE(ui.PumpUntil([&] { return got == "abc"; }, 5000));
  ui.PumpUntil([] { return false; }, 100);
  EXPECT_EQ(comm.ModemQueries(), polls);
}

TEST_F(CommTest, AnOpenThatCannotGetItsDescriptorsFailsCleanly) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers test memory through a pipe of their own: without a free
  // descriptor they report sound objects as broken.
  GTEST_SKIP() << "needs free descriptors under the sanitizers";
#endif
  comm.DeviceName = pty.SlavePath();
  // Allow the device's descriptor and then 0, 1, 2 more: whichever
  // descriptor the open needs next cannot be made.
  for (int extra = 0; extra < 3; ++extra) {
    SCOPED_TRACE(extra);
    const std::vector<int> free = FreeDescriptors(extra + 1);
    bool opened = true;
    {
      DescriptorLimit limit(static_cast<rlim_t>(free.back() + 1));
      ASSERT_TRUE(limit.Ok());
      EXPECT_NO_THROW(opened = comm.Open());
    }
    EXPECT_FALSE(opened);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(comm.LastOpenError().empty());
    EXPECT_EQ(FreeDescriptors(extra + 1), free) << "a descriptor was left behind";
    EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000));
  }
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  EXPECT_EQ(TC32Thread::LiveCount(), 1);
}

TEST_F(CommTest, AReadOnAHungUpLineEnds) {
  comm.DeviceName = pty.SlavePath();
  ASSERT_TRUE(comm.Open());
  char buf[8];
  auto reader = std::async(std::launch::async, [&] { return comm.Read(buf, 8); });
  pty.CloseMaster();  // before or during the read: either way it must end
  ASSERT_EQ(reader.wait_for(seconds(10)), std::future_status::ready) << "Read waits on a dead line";
  EXPECT_LE(reader.get(), 0);
  EXPECT_EQ(comm.FailCount(), 1);
}
