// The state another program leaves on a COM port (its DCB outlives the
// handle, on Windows as under Wine, where it is the pseudo-terminal's
// termios) is not what the port component works in: Open puts the port in a
// known state. VELT_TEST_COM names the port, as for the other port tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "serial/comm64.h"
#include "tools/ui_thread.h"
#include "under_wine.h"

using namespace velt;
using velt::testing::RunsUnderWine;

namespace {

HANDLE OpenRaw(const std::string& Name) {
  return ::CreateFileA(("\\\\.\\" + Name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

// What a terminal program, or "mode COMn: xon=on octs=on", leaves behind:
// every flow control on, and other XON/XOFF characters. Wine keeps (and so
// shows) the flow controls and the two characters, and reads the other
// fields back as its own values; Windows keeps every field.
TEST(ComPortState, OpenClearsTheFlowControlAnotherProgramLeft) {
  const char* port = std::getenv("VELT_TEST_COM");
  if (!port || !*port) GTEST_SKIP() << "VELT_TEST_COM names no COM port";
  {
    const HANDLE h = OpenRaw(port);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB d{};
    d.DCBlength = sizeof d;
    ASSERT_TRUE(::GetCommState(h, &d));
    d.fOutxCtsFlow = TRUE;
    d.fOutxDsrFlow = TRUE;
    d.fDsrSensitivity = TRUE;
    d.fRtsControl = RTS_CONTROL_HANDSHAKE;
    d.fDtrControl = DTR_CONTROL_HANDSHAKE;
    d.fOutX = TRUE;
    d.fInX = TRUE;
    d.fTXContinueOnXoff = FALSE;
    d.fNull = TRUE;
    d.fErrorChar = TRUE;
    d.fAbortOnError = TRUE;
    d.XonChar = 0x20;
    d.XoffChar = 0x21;
    ASSERT_TRUE(::SetCommState(h, &d));
    ::CloseHandle(h);
    // Left so for the next program.
    const HANDLE again = OpenRaw(port);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    DCB left{};
    left.DCBlength = sizeof left;
    ASSERT_TRUE(::GetCommState(again, &left));
    ::CloseHandle(again);
    ASSERT_TRUE(left.fOutX && left.fInX && left.fOutxCtsFlow) << "the port did not keep its flow control";
  }
  QueueUiThread ui;
  TComm64 comm(ui);
  comm.DeviceName = port;
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  DCB d{};
  d.DCBlength = sizeof d;
  ASSERT_TRUE(::GetCommState(reinterpret_cast<HANDLE>(comm.CommHandle()), &d));
  comm.Close();
  EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 20000));
  EXPECT_TRUE(d.fBinary);
  EXPECT_FALSE(d.fOutxCtsFlow);
  EXPECT_FALSE(d.fOutxDsrFlow);
  EXPECT_FALSE(d.fDsrSensitivity);
  EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(d.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_FALSE(d.fOutX);
  EXPECT_FALSE(d.fInX);
  // Wine reads this one back as 0 whatever was set.
  if (!RunsUnderWine()) {
    EXPECT_TRUE(d.fTXContinueOnXoff);
  }
  EXPECT_FALSE(d.fNull);
  EXPECT_FALSE(d.fErrorChar);
  EXPECT_FALSE(d.fAbortOnError);
  EXPECT_EQ(d.XonChar, 0x11);
  EXPECT_EQ(d.XoffChar, 0x13);
  // The line settings are the component's own.
  EXPECT_EQ(d.BaudRate, BaudValue(comm.BaudRate()));
}

// The events to watch are the driver's as soon as Open returns, not only
// once the event thread has made its first wait: bytes that come before it
// still leave an event. Of the modem events only those with a handler are
// watched (each look at the lines may be a USB transfer).
TEST(ComPortState, TheEventsToWatchAreSetByOpen) {
  const char* port = std::getenv("VELT_TEST_COM");
  if (!port || !*port) GTEST_SKIP() << "VELT_TEST_COM names no COM port";
  QueueUiThread ui;
  TComm64 comm(ui);
  comm.DeviceName = port;
  comm.OnCTSSignal = [](TComm64&, bool) {};
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  DWORD mask = 0;
  const bool read = ::GetCommMask(reinterpret_cast<HANDLE>(comm.CommHandle()), &mask);
  comm.Close();
  EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 20000));
  ASSERT_TRUE(read);
  EXPECT_EQ(mask, static_cast<DWORD>(kEvRxChar | kEvRxFlag | kEvTxEmpty | kEvBreak | kEvErr | kEvCts));
}
