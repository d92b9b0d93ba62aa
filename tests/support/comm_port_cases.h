#pragma once
// Test bodies of the port component that hold wherever the port is: a
// pseudo-terminal on Linux, a COM port under Windows (Wine). Each system's
// test names the port, says how bytes are made to arrive on it, and how long
// to wait for what takes time there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "serial/comm64.h"
#include "tools/ui_thread.h"

namespace velt::testing {

struct PortUnderTest {
  QueueUiThread& Ui;
  TComm64& Comm;
  std::vector<std::string> Names;  // names that open the port (the first one is used by the others)
  std::string Missing;             // a port that is not there
  std::function<void()> BytesArrive;  // the other end sends a few bytes (the port is open)
  uint32_t WaitMs;
};

// A missing port fails as such; each name opens the port and Close ends
// it; an open port opened again is closed and opened, with one thread.
inline void OpensClosesAndReopens(const PortUnderTest& P) {
  EXPECT_EQ(P.Comm.CommHandle(), -1);
  P.Comm.DeviceName = P.Missing;
  EXPECT_FALSE(P.Comm.Open());
  EXPECT_FALSE(P.Comm.IsOpen());
  EXPECT_EQ(P.Comm.CommHandle(), -1);
  EXPECT_EQ(P.Comm.LastOpenFailure(), OpenFailure::NoDevice);
  EXPECT_EQ(P.Comm.LastOpenError(), P.Missing + ": no such device");

  for (const std::string& name : P.Names) {
    SCOPED_TRACE(name);
    P.Comm.DeviceName = name;
    ASSERT_TRUE(P.Comm.Open()) << P.Comm.LastOpenError();
    EXPECT_TRUE(P.Comm.IsOpen());
    EXPECT_NE(P.Comm.CommHandle(), -1);
    EXPECT_NE(P.Comm.CommHandle(), 0);
    EXPECT_EQ(TC32Thread::LiveCount(), 1);
    P.Comm.Close();
    EXPECT_EQ(P.Comm.CommHandle(), 0);
    EXPECT_FALSE(P.Comm.IsOpen());
    ASSERT_TRUE(P.Ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, P.WaitMs));
  }
  P.Comm.DeviceName = P.Names.front();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(P.Comm.Open()) << P.Comm.LastOpenError();
  EXPECT_TRUE(P.Ui.PumpUntil([] { return TC32Thread::LiveCount() == 1; }, P.WaitMs));
}

inline void CloseInsideTheReceiveHandlerDoesNotBlock(const PortUnderTest& P) {
  P.Comm.DeviceName = P.Names.front();
  bool closedInside = false;
  P.Comm.OnRxCharSignal = [&](TComm64& c, int32_t) {
    c.Close();
    closedInside = !c.IsOpen();
  };
  ASSERT_TRUE(P.Comm.Open()) << P.Comm.LastOpenError();
  P.BytesArrive();
  ASSERT_TRUE(P.Ui.PumpUntil([&] { return closedInside; }, P.WaitMs));
  EXPECT_TRUE(P.Ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, P.WaitMs));
}

inline void CloseRightAfterOpenStopsTheThread(const PortUnderTest& P, int Times) {
  P.Comm.DeviceName = P.Names.front();
  for (int i = 0; i < Times; ++i) {
    ASSERT_TRUE(P.Comm.Open()) << P.Comm.LastOpenError();
    P.Comm.Close();
  }
  EXPECT_TRUE(P.Ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, P.WaitMs));
}

// A port opened again right after its Close is never found busy by the
// program's own closing, even when the event thread is slow to leave its
// wait (it lingers on the device for LingerMs, longer than a closing could
// guess at): Close waits until it has left.
inline void ReopeningRightAfterCloseNeverFindsItBusy(const PortUnderTest& P, int Times, int LingerMs) {
  P.Comm.DeviceName = P.Names.front();
  SlowWaitExitForTests(LingerMs);
  struct Restore {
    ~Restore() { SlowWaitExitForTests(0); }
  } restore;
  int refused = 0;
  std::string why;
  for (int i = 0; i < Times; ++i) {
    if (!P.Comm.Open()) {
      if (refused++ == 0) why = P.Comm.LastOpenError();
      continue;
    }
    // Closed while its thread is inside the wait.
    for (int spins = 0; TC32Thread::WaitingCount() == 0 && spins < 100000; ++spins) std::this_thread::yield();
    P.Comm.Close();
    // The threads of earlier openings end as the UI side serves them.
    P.Ui.Pump();
  }
  EXPECT_EQ(refused, 0) << refused << " of " << Times << " openings refused, the first: " << why;
}

// Nothing to move, or no port open: nothing moves, and only the transfers
// that found no port count as failures (an Open starts the count again).
inline void TransfersThatMoveNothing(const PortUnderTest& P) {
  char b[4] = {};
  EXPECT_EQ(P.Comm.Write(b, 0), -2);
  EXPECT_EQ(P.Comm.Read(b, 0), -1);
  EXPECT_EQ(P.Comm.FailCount(), 0);
  EXPECT_LE(P.Comm.Write(b, 4), 0);  // not open
  EXPECT_LE(P.Comm.Read(b, 4), 0);
  EXPECT_EQ(P.Comm.FailCount(), 2);
  P.Comm.DeviceName = P.Names.front();
  ASSERT_TRUE(P.Comm.Open()) << P.Comm.LastOpenError();
  EXPECT_EQ(P.Comm.FailCount(), 0);
  EXPECT_EQ(P.Comm.Write(b, 0), -2);
  EXPECT_EQ(P.Comm.FailCount(), 0);
}

}  // namespace velt::testing
