// The port component on Windows, against a COM port with the simulated bus
// behind it: VELT_TEST_COM names the port (under Wine, a COM port mapped to
// the simulator's pseudo-terminal), on which the simulator has an
// application card at address 3 and a card stuck in its boot loader at 7.
// The cards answer only frames sent at their line settings, so every answer
// also proves the settings that were applied.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "serial/comm64.h"
#include "support/boot_request.h"
#include "support/comm_port_cases.h"
#include "under_wine.h"
#include "tools/scrambler.h"

using namespace velt;
using namespace velt::testing;
using namespace std::chrono;

namespace {

const std::string kAskType("\x03RNG", 4);   // the application card's type and version...
const std::string kTypeAnswer("\x03ti101", 6);  // ...as the simulated card answers it
constexpr int kBootCard = 7;
constexpr uint32_t kLongMs = 20000;  // generous: Wine on a busy machine


class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("VELT_TEST_COM");
    if (!port || !*port) GTEST_SKIP() << "VELT_TEST_COM names no COM port with the simulated bus behind it";
    name = port;
    comm.DeviceName = name;
  }
  void TearDown() override {
    comm.Close();
    // Event threads end by themselves once the UI side has served them.
    EXPECT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, kLongMs));
  }

  void AppLine() {
    comm.SetBaudRate(cbr4800);
    comm.SetParity(paEven);
    comm.SetStopbits(sb1_0);
  }
  void BootLine() {
    comm.SetBaudRate(cbr57600);
    comm.SetParity(paNone);
    comm.SetStopbits(sb2_0);
  }
  // The received-characters handler reads what each event reports.
  void Collect() {
    comm.OnRxCharSignal = [this](TComm64& c, int32_t count) {
      counts.push_back(count);
      std::string buf(static_cast<size_t>(count), '\0');
      const int32_t n = c.Read(buf.data(), count);
      if (n > 0) received.append(buf.data(), static_cast<size_t>(n));
    };
  }
  bool Receive(size_t Bytes) {
    return ui.PumpUntil([&] { return received.size() >= Bytes; }, kLongMs);
  }
  bool Send(const std::string& Frame) {
    return comm.Write(Frame.data(), static_cast<int32_t>(Frame.size())) == static_cast<int32_t>(Frame.size());
  }
  // The port by its name and its device path; bytes arrive as the card at 3
  // answers (at the application's line settings).
  PortUnderTest Port() {
    AppLine();
    return {ui, comm, {name, "\\\\.\\" + name}, "COM97", [this] { ASSERT_TRUE(Send(kAskType)); }, kLongMs};
  }

  QueueUiThread ui;
  TComm64 comm{ui};
  std::string name;
  std::string received;
  std::vector<int32_t> counts;
};

}  // namespace

TEST_F(ComPortTest, OpensByNameAndByDevicePathAndNamesAMissingPort) { OpensClosesAndReopens(Port()); }

TEST_F(ComPortTest, APortHeldByAnotherIsBusy) {
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  TComm64 other(ui);
  other.DeviceName = name;
  const bool twice = other.Open();
  other.Close();
  if (twice && RunsUnderWine()) GTEST_SKIP() << "Wine opens a COM port a second time (Windows refuses it)";
  EXPECT_FALSE(twice);
  EXPECT_EQ(other.LastOpenFailure(), OpenFailure::Busy) << other.LastOpenError();
  comm.Close();
  EXPECT_TRUE(other.Open()) << other.LastOpenError();
  other.Close();
}

TEST_F(ComPortTest, AnAnswerArrivesAsReceivedCharactersAndIsRead) {
  AppLine();
  Collect();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(Receive(kTypeAnswer.size()));
  EXPECT_EQ(received, kTypeAnswer);
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), static_cast<int>(kTypeAnswer.size()));
  EXPECT_EQ(comm.FailCount(), 0);
}

TEST_F(ComPortTest, SettingsAssignedWhileOpenTakeEffectAtOnce) {
  AppLine();
  Collect();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(Receive(kTypeAnswer.size()));

  // The boot loader answers only at 57600 baud with two stop bits: its
  // version, 1 to 5, scrambled, after EE EE and its address.
  BootLine();
  received.clear();
  uint16_t k1 = 0;
  ASSERT_TRUE(Send(BootRequest(kBootCard, 0x00, 0x1234, k1)));
  ASSERT_TRUE(Receive(9));
  ASSERT_EQ(received.size(), 9u);
  EXPECT_EQ(received.substr(0, 3), std::string("\xEE\xEE\x07", 3));
  ByteString plain;
  DescrambleStr(received.substr(3), plain, 1, k1);
  EXPECT_EQ(plain.substr(1), std::string("\x01\x02\x03\x04\x05", 5));

  AppLine();
  received.clear();
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(Receive(kTypeAnswer.size()));
  EXPECT_EQ(received, kTypeAnswer);
}

TEST_F(ComPortTest, BytesLeftUnreadAreReportedOnlyWithTheNextArrival) {
  AppLine();
  comm.OnRxCharSignal = [&](TComm64& c, int32_t count) {
    counts.push_back(count);
    char buf[2];
    if (counts.size() == 1) c.Read(buf, 2);  // leaves the rest of the first answer
  };
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(ui.PumpUntil([&] { return comm.InQueue() == 4 && !counts.empty(); }, kLongMs));
  // Under Wine every wait ends empty after a few milliseconds: the bytes
  // left behind must still not be reported again by themselves.
  ui.PumpUntil([] { return false; }, 500);
  ASSERT_EQ(counts.size(), 1u);
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(ui.PumpUntil([&] { return counts.size() >= 2 && counts.back() == 10; }, kLongMs));
}

// Each question's answer comes in while the UI thread is busy, so that the
// port's other events of that moment (under Wine, the end of the
// transmission) wait to be handed over with the answer already waiting:
// those bytes were not reported by such a hand-over, so they still are.
TEST_F(ComPortTest, AnAnswerThatComesDuringAnotherEventsHandOverIsStillReported) {
  AppLine();
  Collect();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    received.clear();
    ASSERT_TRUE(Send(kAskType));
    const auto until = steady_clock::now() + milliseconds(kLongMs);
    while (comm.InQueue() < static_cast<int32_t>(kTypeAnswer.size()) && steady_clock::now() < until) ::Sleep(5);
    ::Sleep(20);  // and a little longer: more of that moment's events are waiting then
    ASSERT_TRUE(Receive(kTypeAnswer.size())) << comm.InQueue() << " bytes waiting";
    EXPECT_EQ(received, kTypeAnswer);
  }
}

TEST_F(ComPortTest, AReadForMoreThanComesEndsWithWhatCame) {
  AppLine();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  ASSERT_TRUE(Send(kAskType));
  char buf[64] = {};
  auto reader = std::async(std::launch::async, [&] { return comm.Read(buf, sizeof buf); });
  const bool ended = ui.PumpUntil([&] { return reader.wait_for(milliseconds(0)) == std::future_status::ready; },
                                  kLongMs);
  if (!ended) comm.Close();  // so that the reader ends and the test can report
  ASSERT_TRUE(ended) << "the read did not end after the answer";
  EXPECT_EQ(reader.get(), static_cast<int32_t>(kTypeAnswer.size()));
  EXPECT_EQ(std::string(buf, kTypeAnswer.size()), kTypeAnswer);
}

namespace {

// Starts Transfer on a thread of its own, checks that it is still waiting
// after a while (the port cannot complete it), closes the port and checks
// that Close ended it. The result of the transfer.
int32_t CloseEndsAWaitingTransfer(QueueUiThread& Ui, TComm64& Comm, std::function<int32_t()> Transfer) {
  std::promise<void> began;
  auto transfer = std::async(std::launch::async, [&] {
    began.set_value();
    return Transfer();
  });
  began.get_future().wait();
  auto ended = [&] { return transfer.wait_for(milliseconds(0)) == std::future_status::ready; };
  // Most likely waiting by now; had it not begun yet, Close must end it all
  // the same.
  Ui.PumpUntil(ended, 500);
  EXPECT_FALSE(ended()) << "the transfer did not wait";
  // Closed from another thread, so that a Close that cannot get in is
  // reported too.
  auto closer = std::async(std::launch::async, [&] { Comm.Close(); });
  if (!Ui.PumpUntil(ended, kLongMs) || closer.wait_for(milliseconds(kLongMs)) != std::future_status::ready) {
    // The transfer still uses the test's buffers: nothing can go on.
    std::fputs("Close did not end the transfer\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return transfer.get();
}

}  // namespace

TEST_F(ComPortTest, CloseEndsAReadThatWaitsForItsFirstByte) {
  AppLine();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  char buf[8];
  // Nothing is sent, so the read waits for its first byte.
  EXPECT_LE(CloseEndsAWaitingTransfer(ui, comm, [&] { return comm.Read(buf, sizeof buf); }), 0);
}

// VELT_TEST_STUCK_COM names a COM port whose other end never reads: a write
// larger than the line's buffers cannot complete there.
TEST_F(ComPortTest, CloseEndsAWriteThatCannotComplete) {
  const char* stuck = std::getenv("VELT_TEST_STUCK_COM");
  if (!stuck || !*stuck) GTEST_SKIP() << "VELT_TEST_STUCK_COM names no port whose other end never reads";
  comm.DeviceName = stuck;
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  const std::string big(4 << 20, 'x');
  const int32_t n = CloseEndsAWaitingTransfer(
      ui, comm, [&] { return comm.Write(big.data(), static_cast<int32_t>(big.size())); });
  EXPECT_LT(n, static_cast<int32_t>(big.size()));
}

// Output that nothing drains ends the write once its bytes would have gone
// out at the speed in force, plus the margin: the engine's worker is never
// held for ever by a line that does not take its frames.
TEST_F(ComPortTest, AWriteThatCannotDrainEndsAfterItsTime) {
  const char* stuck = std::getenv("VELT_TEST_STUCK_COM");
  if (!stuck || !*stuck) GTEST_SKIP() << "VELT_TEST_STUCK_COM names no port whose other end never reads";
  comm.DeviceName = stuck;
  comm.SetBaudRate(cbr921600);
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  const std::string bytes(256 * 1024, 'x');  // more than the line holds
  auto write = std::async(std::launch::async,
                          [&] { return comm.Write(bytes.data(), static_cast<int32_t>(bytes.size())); });
  const int limitMs = WriteTimeoutMs(static_cast<int>(bytes.size()), 921600);
  // Generous: Wine on a busy machine.
  const bool ended = ui.PumpUntil([&] { return write.wait_for(milliseconds(0)) == std::future_status::ready; },
                                  static_cast<uint32_t>(limitMs) * 6);
  if (!ended) comm.Close();  // so that the test can end
  ASSERT_TRUE(ended) << "the write did not end in " << limitMs * 6 << " ms";
  EXPECT_LT(write.get(), static_cast<int32_t>(bytes.size()));
}

TEST_F(ComPortTest, CloseInsideTheReceiveHandlerDoesNotBlock) { CloseInsideTheReceiveHandlerDoesNotBlock(Port()); }

TEST_F(ComPortTest, CloseRightAfterOpenStopsTheThread) { CloseRightAfterOpenStopsTheThread(Port(), 10); }

TEST_F(ComPortTest, ReopeningRightAfterCloseNeverFindsItBusy) {
  ReopeningRightAfterCloseNeverFindsItBusy(Port(), 1000, 25);
}

TEST_F(ComPortTest, TransfersThatMoveNothing) { TransfersThatMoveNothing(Port()); }

TEST_F(ComPortTest, UnreadInputDoesNotOutliveThePort) {
  AppLine();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(ui.PumpUntil([&] { return comm.InQueue() == static_cast<int32_t>(kTypeAnswer.size()); }, kLongMs));
  comm.Close();
  EXPECT_EQ(comm.InQueue(), -1);
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  EXPECT_EQ(comm.InQueue(), 0);
}

TEST_F(ComPortTest, TheModemLinesAreAskedForOnlyForACtsHandler) {
  AppLine();
  Collect();
  bool ctsFired = false;
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(Receive(kTypeAnswer.size()));
  comm.DispatchEvents(nullptr, kEvCts);  // no handler: nothing to ask
  EXPECT_EQ(comm.ModemQueries(), 0u);

  comm.OnCTSSignal = [&](TComm64&, bool) { ctsFired = true; };
  comm.DispatchEvents(nullptr, kEvCts);
  EXPECT_EQ(comm.ModemQueries(), 1u);
  // A pseudo-terminal has no modem lines: the query fails and the event is
  // not fired. (A real port reports its CTS line here.)
  EXPECT_FALSE(ctsFired);
}

// There is no total read time-out: a read waits for its first byte as long
// as it takes, here for an answer to a question sent 2.5 s after it began.
TEST_F(ComPortTest, AReadWaitsForAFirstByteThatComesAfterTwoSeconds) {
  AppLine();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  char buf[16] = {};
  std::promise<void> began;
  auto reader = std::async(std::launch::async, [&] {
    began.set_value();
    return comm.Read(buf, static_cast<int32_t>(kTypeAnswer.size()));
  });
  began.get_future().wait();
  std::atomic<bool> asked{false};
  auto asker = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(milliseconds(2500));
    asked = true;
    return Send(kAskType);
  });
  const bool ended = ui.PumpUntil([&] { return reader.wait_for(milliseconds(0)) == std::future_status::ready; },
                                  kLongMs + 2500);
  if (!ended) comm.Close();  // so that the reader ends and the test can report
  ASSERT_TRUE(ended) << "the read did not end after the answer";
  EXPECT_TRUE(asked) << "the read ended before its first byte was asked for";
  EXPECT_TRUE(asker.get());
  EXPECT_EQ(reader.get(), static_cast<int32_t>(kTypeAnswer.size()));
  EXPECT_EQ(std::string(buf, kTypeAnswer.size()), kTypeAnswer);
}

// An answer that comes while the port is closed waits in the line's queue
// (seen here through a second handle, which Wine allows): the next Open
// discards it, and only the next answer is reported.
TEST_F(ComPortTest, AnAnswerThatCameWhileThePortWasClosedIsNotReadAfterTheNextOpen) {
  AppLine();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();  // the line at the application's settings
  comm.Close();
  const HANDLE line = ::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (line == INVALID_HANDLE_VALUE) GTEST_SKIP() << "a second handle on the port is refused (Windows)";
  auto waiting = [line] {
    DWORD errors = 0;
    COMSTAT stat{};
    return ::ClearCommError(line, &errors, &stat) ? static_cast<int>(stat.cbInQue) : -1;
  };
  OVERLAPPED ov{};
  ov.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD sent = 0;
  if (!::WriteFile(line, kAskType.data(), static_cast<DWORD>(kAskType.size()), nullptr, &ov) &&
      ::GetLastError() == ERROR_IO_PENDING)
    ::GetOverlappedResult(line, &ov, &sent, TRUE);
  ::CloseHandle(ov.hEvent);
  const auto until = steady_clock::now() + milliseconds(kLongMs);
  while (waiting() < static_cast<int>(kTypeAnswer.size()) && steady_clock::now() < until) ::Sleep(5);
  ASSERT_EQ(waiting(), static_cast<int>(kTypeAnswer.size())) << "the answer did not come";

  Collect();
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  EXPECT_EQ(comm.InQueue(), 0);
  EXPECT_EQ(waiting(), 0);
  ::CloseHandle(line);
  ASSERT_TRUE(Send(kAskType));
  ASSERT_TRUE(Receive(kTypeAnswer.size()));
  EXPECT_EQ(received, kTypeAnswer);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.front(), static_cast<int32_t>(kTypeAnswer.size()));
}

namespace {

// The DCB as the driver reports it, field by field.
struct DcbField {
  const char* name;
  DWORD (*get)(const DCB&);
};
#define VELT_DCB_FIELD(f) {#f, [](const DCB& d) { return static_cast<DWORD>(d.f); }}
const DcbField kDcbFields[] = {
    VELT_DCB_FIELD(BaudRate),     VELT_DCB_FIELD(fBinary),          VELT_DCB_FIELD(fParity),
    VELT_DCB_FIELD(fOutxCtsFlow), VELT_DCB_FIELD(fOutxDsrFlow),     VELT_DCB_FIELD(fDtrControl),
    VELT_DCB_FIELD(fDsrSensitivity), VELT_DCB_FIELD(fTXContinueOnXoff), VELT_DCB_FIELD(fOutX),
    VELT_DCB_FIELD(fInX),         VELT_DCB_FIELD(fErrorChar),       VELT_DCB_FIELD(fNull),
    VELT_DCB_FIELD(fRtsControl),  VELT_DCB_FIELD(fAbortOnError),    VELT_DCB_FIELD(XonLim),
    VELT_DCB_FIELD(XoffLim),      VELT_DCB_FIELD(ByteSize),         VELT_DCB_FIELD(Parity),
    VELT_DCB_FIELD(StopBits),     VELT_DCB_FIELD(XonChar),          VELT_DCB_FIELD(XoffChar),
    VELT_DCB_FIELD(ErrorChar),    VELT_DCB_FIELD(EofChar),          VELT_DCB_FIELD(EvtChar),
};
#undef VELT_DCB_FIELD

bool ReadDcb(intptr_t Handle, DCB& Dcb) {
  Dcb = DCB{};
  Dcb.DCBlength = sizeof Dcb;
  return ::GetCommState(reinterpret_cast<HANDLE>(Handle), &Dcb) != 0;
}

}  // namespace

// Each setter of an open port changes its own DCB field and leaves every
// other field as it was: the port is first given a DCB unlike any default
// (XON/XOFF flow with its own characters, RTS and DTR on, 57600 baud, two
// stop bits), so that a setter that rebuilds the DCB shows.
TEST_F(ComPortTest, ASetterChangesOnlyItsOwnDcbField) {
  struct Setter {
    const char* name;
    const char* field;  // the one field it may change
    void (*set)(TComm64&);
  };
  const Setter setters[] = {
      {"SetBaudRate", "BaudRate", [](TComm64& c) { c.SetBaudRate(cbr9600); }},
      {"SetParity", "Parity", [](TComm64& c) { c.SetParity(paOdd); }},
      {"SetStopbits", "StopBits", [](TComm64& c) { c.SetStopbits(sb1_0); }},
      {"SetDatabits", "ByteSize", [](TComm64& c) { c.SetDatabits(da7); }},
  };
  AppLine();
  comm.SetDatabits(da8);
  ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
  DCB original;
  ASSERT_TRUE(ReadDcb(comm.CommHandle(), original));
  // The line's settings outlive the handle: the next tests get them back.
  struct Restore {
    std::string name;
    DCB dcb;
    ~Restore() {
      const HANDLE h = ::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) return;
      ::SetCommState(h, &dcb);
      ::CloseHandle(h);
    }
  } restore{name, original};
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.name);
    DCB unlike = original;
    unlike.BaudRate = 57600;
    unlike.StopBits = TWOSTOPBITS;
    unlike.fOutX = unlike.fInX = TRUE;
    unlike.XonChar = 0x21;
    unlike.XoffChar = 0x23;
    unlike.XonLim = 100;
    unlike.XoffLim = 200;
    unlike.EvtChar = 0x7E;
    unlike.fDtrControl = DTR_CONTROL_ENABLE;
    unlike.fRtsControl = RTS_CONTROL_ENABLE;
    ASSERT_TRUE(::SetCommState(reinterpret_cast<HANDLE>(comm.CommHandle()), &unlike));
    DCB before, after;
    ASSERT_TRUE(ReadDcb(comm.CommHandle(), before));
    s.set(comm);
    ASSERT_TRUE(ReadDcb(comm.CommHandle(), after));
    for (const DcbField& f : kDcbFields) {
      if (std::string(f.name) != s.field) {
        EXPECT_EQ(f.get(after), f.get(before)) << f.name;
      }
    }
  }
  comm.Close();
  AppLine();
}

namespace {

// The handles the process holds. Wine's GetProcessHandleCount tells 0, so
// they are counted one by one where GetHandleInformation knows them.
int HandlesInUse() {
  DWORD count = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
  int n = 0;
  for (uintptr_t v = 4; v < 0x20000; v += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) ++n;
  }
  return n;
}

}  // namespace

// A transfer that moves nothing releases what it asked of the system: 1000
// of them on a device that has been closed, and 1000 writes from a buffer
// the system refuses on an open one, leave the handle count as it was.
TEST_F(ComPortTest, TransfersThatMoveNothingReleaseTheirRequests) {
  OpenFailure why = OpenFailure::None;
  std::string detail;
  auto open = PortDevice::Open(name, why, detail);
  auto closed = PortDevice::Open(name, why, detail);
  ASSERT_TRUE(open && closed) << detail;
  closed->Close();
  uint8_t b[4] = {};
  auto nothing = [&] {
    return closed->Write(b, 4) <= 0 && closed->Read(b, 4, 250) <= 0 && open->Write(nullptr, 4) <= 0;
  };
  ASSERT_TRUE(nothing());  // the first may make what the system keeps for good
  const int before = HandlesInUse();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(nothing()) << i;
  EXPECT_LE(HandlesInUse(), before + 10);
  EXPECT_GT(before, 0);
}

// Open gives false with a reason, and leaves nothing open or running, for
// whatever name it is given.
TEST_F(ComPortTest, OpenNeverThrowsAndNamesWhyItFailed) {
  char self[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  const std::string names[] = {
      "",                      // no name
      self,                    // a file, not a port
      "NUL",                   // a device, not a port
      "COM99",                 // no such port
      std::string(5000, 'C'),  // longer than any path
      "CO\x01M|<>*?\"6",       // characters no name has
      "\\\\?\\GLOBALROOT\\x",  // a path of the object manager that leads nowhere
  };
  for (const std::string& n : names) {
    SCOPED_TRACE(n.substr(0, 40));
    comm.DeviceName = n;
    bool opened = false;
    EXPECT_NO_THROW(opened = comm.Open());
    EXPECT_FALSE(opened);
    if (opened) {
      comm.Close();
      ASSERT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, kLongMs));
      continue;
    }
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.CommHandle(), -1);
    EXPECT_NE(comm.LastOpenFailure(), OpenFailure::None);
    EXPECT_FALSE(comm.LastOpenError().empty());
    EXPECT_EQ(TC32Thread::LiveCount(), 0);
  }
}

// Open, Close and at once Open again, while the first opening's event thread
// still waits for its hand-over: when that thread ends, its final purge must
// not reach the second opening, which may have been given the same handle.
TEST_F(ComPortTest, TheFinalPurgeOfAnEarlierOpeningNeverReachesALaterOne) {
  AppLine();
  int reused = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
    const intptr_t first = comm.CommHandle();
    ASSERT_TRUE(Send(kAskType));
    const auto until = steady_clock::now() + milliseconds(kLongMs);
    while (comm.InQueue() < static_cast<int32_t>(kTypeAnswer.size()) && steady_clock::now() < until) ::Sleep(5);
    ASSERT_EQ(comm.InQueue(), static_cast<int32_t>(kTypeAnswer.size()));
    // Nothing is pumped: the event thread now waits, or soon will, for this
    // thread to run its hand-over. The pause only makes that likelier; a
    // thread that has not got so far purges before Close, which is allowed.
    ::Sleep(50);
    comm.Close();
    ASSERT_TRUE(comm.Open()) << comm.LastOpenError();
    if (comm.CommHandle() == first) ++reused;
    ASSERT_TRUE(Send(kAskType));
    const auto again = steady_clock::now() + milliseconds(kLongMs);
    while (comm.InQueue() < static_cast<int32_t>(kTypeAnswer.size()) && steady_clock::now() < again) ::Sleep(5);
    ASSERT_EQ(comm.InQueue(), static_cast<int32_t>(kTypeAnswer.size()));
    // The first opening's thread ends now, after its hand-over.
    ASSERT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 1; }, kLongMs));
    ASSERT_EQ(comm.InQueue(), static_cast<int32_t>(kTypeAnswer.size())) << "the answer was purged";
    char buf[16] = {};
    EXPECT_EQ(comm.Read(buf, static_cast<int32_t>(kTypeAnswer.size())), static_cast<int32_t>(kTypeAnswer.size()));
    EXPECT_EQ(std::string(buf, kTypeAnswer.size()), kTypeAnswer);
    comm.Close();
    ASSERT_TRUE(ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, kLongMs));
  }
  EXPECT_GT(reused, 0) << "the system never gave a later opening the earlier one's handle";
}
