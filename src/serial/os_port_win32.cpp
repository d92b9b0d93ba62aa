// The Win32 side of the serial port: a COM device opened for overlapped I/O,
// comm events waited for with WaitCommEvent, transfers waited for with
// GetOverlappedResult.
#include <atomic>
#include <new>
#include <windows.h>

#include "serial/os_port_slow_exit.h"
#include "serial/os_port_win32.h"
#include "serial/win32_text.h"

namespace velt {

struct EventSignal::Native {
  HANDLE event;
  DWORD error;
};

// Manual reset, not signalled: once set it stays set until cleared.
EventSignal::EventSignal() : native_(new Native{::CreateEventA(nullptr, TRUE, FALSE, nullptr), 0}) {
  if (!native_->event) native_->error = ::GetLastError();
}
EventSignal::~EventSignal() {
  if (native_->event) ::CloseHandle(native_->event);
}
bool EventSignal::Valid() const { return native_->event != nullptr; }
std::string EventSignal::Error() const { return SystemText(native_->error); }
void EventSignal::Set() { ::SetEvent(native_->event); }
void EventSignal::Clear() { ::ResetEvent(native_->event); }

namespace {

// One overlapped request: the record, all zero but for its own event
// (manual reset, initially signalled, so that a request that was never
// issued does not block its wait). The event is released with the request,
// whether or not the transfer moved bytes; a request is released only when
// its transfer is over.
struct IoRequest {
  OVERLAPPED ov{};
  IoRequest() { ov.hEvent = ::CreateEventA(nullptr, TRUE, TRUE, nullptr); }
  ~IoRequest() {
    if (ov.hEvent) ::CloseHandle(ov.hEvent);
  }
  IoRequest(const IoRequest&) = delete;
  IoRequest& operator=(const IoRequest&) = delete;
  bool Valid() const { return ov.hEvent != nullptr; }
};

// The wait of the event thread: its request and the mask that
// WaitCommEvent writes, kept together because both must live until the wait
// is over.
struct EventWait {
  IoRequest request;
  DWORD mask = 0;
};

// What the device's disappearance looks like on a handle still open: a USB
// adapter unplugged (the drivers differ in what they say), and under Wine a
// pseudo-terminal whose other side closed (ERROR_NOT_READY).
bool GoneError(DWORD err) {
  switch (err) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case 433:  // ERROR_NO_SUCH_DEVICE, which the headers here lack
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      return true;
    default:
      return false;
  }
}

// The known state a port is put in at Open (see os_port.h), whatever
// another program left in its DCB. Speed, parity, stop bits and data bits
// stay for the per-setting changes that follow.
void KnownState(DCB& d) {
  d.fBinary = TRUE;
  d.fOutxCtsFlow = FALSE;
  d.fOutxDsrFlow = FALSE;
  d.fDtrControl = DTR_CONTROL_ENABLE;
  d.fDsrSensitivity = FALSE;
  d.fTXContinueOnXoff = TRUE;
  d.fOutX = FALSE;
  d.fInX = FALSE;
  d.fErrorChar = FALSE;
  d.fNull = FALSE;
  d.fRtsControl = RTS_CONTROL_ENABLE;
  d.fAbortOnError = FALSE;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
}

OpenFailure Classify(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
      return OpenFailure::NoDevice;
    // A COM port that another program holds is refused as access denied.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return OpenFailure::Busy;
    default:
      return OpenFailure::Other;
  }
}

// Name is UTF-8: the wide call opens it whatever the code page.
HANDLE OpenOnce(const std::string& name) {
  return ::CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* exclusive */, nullptr, OPEN_EXISTING,
                       FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

struct PortDevice::Native {
  HANDLE handle;
  DWORD gapMs = 0;        // the read interval time-out in force
  DWORD writeMs = 0;       // the write total time-out in force
  DWORD baud = 110;       // the speed in force
  std::atomic<DWORD> commMask{0};  // the event mask in force (SetCommMask)
  DWORD errors = 0;       // CE_ bits taken by ClearCommError and not yet reported
  bool dsrHold = false;   // as ClearCommError last told
  std::unique_ptr<EventWait> wait;  // the event thread's wait; released only when it is over

  explicit Native(HANDLE H) : handle(H) {}
  // ClearCommError, keeping the error bits for TakeErrors. False when the
  // driver did not answer; GetLastError tells why.
  bool Status(COMSTAT& Stat);
  // True when the device has gone: the driver refuses its state with an
  // error that says so. Called where a call failed.
  bool Vanished();
  bool SetTimeouts(DWORD GapMs, DWORD WriteMs);
  // Applies one DCB field with its own GetCommState and SetCommState pair.
  template <class Set>
  bool ApplyDcb(Set set);
};

bool PortDevice::Native::Status(COMSTAT& Stat) {
  DWORD e = 0;
  Stat = COMSTAT{};
  if (!::ClearCommError(handle, &e, &Stat)) return false;
  errors |= e;
  dsrHold = Stat.fDsrHold != 0;
  return true;
}

bool PortDevice::Native::Vanished() {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return !::GetCommState(handle, &dcb) && GoneError(::GetLastError());
}

// A read ends when its bytes have come, or GapMs after a byte without
// another; before the first byte there is no time limit. A write ends after
// WriteMs (each write sets its own, from its length and the speed).
bool PortDevice::Native::SetTimeouts(DWORD GapMs, DWORD WriteMs) {
  if (gapMs == GapMs && writeMs == WriteMs) return true;
  COMMTIMEOUTS t{};
  ::GetCommTimeouts(handle, &t);
  t.ReadIntervalTimeout = GapMs;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = WriteMs;
  if (!::SetCommTimeouts(handle, &t)) return false;
  gapMs = GapMs;
  writeMs = WriteMs;
  return true;
}

template <class Set>
bool PortDevice::Native::ApplyDcb(Set set) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle, &dcb)) return false;
  set(dcb);
  return ::SetCommState(handle, &dcb) != 0;
}

void PortDevice::NativeDelete::operator()(Native* Os) const { delete Os; }

std::shared_ptr<PortDevice> PortDevice::Open(const std::string& Name, OpenFailure& Why, std::string& Detail,
                                             int InQueue, int OutQueue) {
  Why = OpenFailure::None;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = ERROR_FILE_NOT_FOUND;
  if (!Name.empty()) {
    h = OpenOnce(Name);
    err = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    // COM10 and above open only by their device path.
    if (h == INVALID_HANDLE_VALUE) {
      h = OpenOnce("\\\\.\\" + Name);
      if (h == INVALID_HANDLE_VALUE && (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND))
        err = ::GetLastError();
    }
  }
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    Why = Classify(err);
    Detail = SystemText(err);
    return nullptr;
  }
  auto fail = [&](OpenFailure why, DWORD e) {
    Why = why;
    Detail = SystemText(e);
    ::CloseHandle(h);
    return nullptr;
  };
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return fail(OpenFailure::NotASerialPort, ::GetLastError());
  ::SetupComm(h, static_cast<DWORD>(InQueue), static_cast<DWORD>(OutQueue));
  KnownState(dcb);
  ::SetCommState(h, &dcb);
  std::shared_ptr<PortDevice> dev;
  try {
    dev.reset(new PortDevice(NativePtr(new Native(h))));
  } catch (const std::bad_alloc&) {
    return fail(OpenFailure::Other, ERROR_NOT_ENOUGH_MEMORY);
  }
  dev->os_->baud = dcb.BaudRate ? dcb.BaudRate : 110;
  dev->os_->SetTimeouts(250, kWriteMarginMs);
  // Whatever waits in the input queue was meant for someone before us, and
  // the error flags are taken as they stand.
  ::PurgeComm(h, PURGE_RXCLEAR);
  COMSTAT stat;
  dev->os_->Status(stat);
  dev->os_->errors = 0;
  return dev;
}

// Close cancels every transfer and wait still pending on the handle, so that
// no Read, Write or event wait can block on a closed port, waits for them to
// end, then closes it.
void PortDevice::WakeWaits() { ::CancelIoEx(os_->handle, nullptr); }

// Every transfer and wait has ended by now: no cancelled request still holds
// the port when the handle goes, so a port opened with share mode 0 opens
// again at once.
void PortDevice::Release() { ::CloseHandle(os_->handle); }

bool PortDevice::ApplyBaudRate(TBaudRate Value) {
  if (Value > cbr921600) return false;
  std::lock_guard lock(m_);
  if (closed_ || !os_->ApplyDcb([&](DCB& d) { d.BaudRate = BaudValue(Value); })) return false;
  // The write time-out follows the speed.
  os_->baud = BaudValue(Value);
  return true;
}

bool PortDevice::ApplyParity(TParity Value) {
  if (Value > paSpace) return false;
  std::lock_guard lock(m_);
  // NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY are 0 to 4.
  return !closed_ && os_->ApplyDcb([&](DCB& d) { d.Parity = static_cast<BYTE>(Value); });
}

bool PortDevice::ApplyStopbits(TStopbits Value) {
  if (Value > sb2_0) return false;
  std::lock_guard lock(m_);
  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS are 0 to 2; the driver refuses
  // what does not fit the data bits it has.
  return !closed_ && os_->ApplyDcb([&](DCB& d) { d.StopBits = static_cast<BYTE>(Value); });
}

bool PortDevice::ApplyDatabits(TDatabits Value) {
  if (Value > da8) return false;
  std::lock_guard lock(m_);
  return !closed_ && os_->ApplyDcb([&](DCB& d) { d.ByteSize = static_cast<BYTE>(4 + Value); });
}

intptr_t PortDevice::NativeHandle() const { return reinterpret_cast<intptr_t>(os_->handle); }

unsigned long CommMaskInForce(const PortDevice& Device) { return Device.System().commMask; }

namespace {

enum class Transfer { Read, Write };

// Issues one transfer under the device's lock (a closed device issues
// nothing), waits for it without the lock (Close cancels it), and gives the
// bytes moved, 0 when none, or -1 when it failed.
int RunTransfer(std::mutex& lockOf, const bool& closed, HANDLE handle, Transfer kind, uint8_t* Buf, int Count) {
  IoRequest req;
  if (!req.Valid()) return -1;
  {
    std::lock_guard lock(lockOf);
    if (closed) return 0;
    const BOOL done = kind == Transfer::Read ? ::ReadFile(handle, Buf, static_cast<DWORD>(Count), nullptr, &req.ov)
                                             : ::WriteFile(handle, Buf, static_cast<DWORD>(Count), nullptr, &req.ov);
    // A call refused at once may leave its event unsignalled: nothing to
    // wait for then.
    if (!done && ::GetLastError() != ERROR_IO_PENDING) return -1;
  }
  // Close cancels a pending transfer, so this wait always ends.
  ::WaitForSingleObject(req.ov.hEvent, INFINITE);
  std::lock_guard lock(lockOf);
  if (closed) {
    // Close cancelled the transfer; what it moved before that still counts.
    return static_cast<int>(req.ov.InternalHigh);
  }
  DWORD n = 0;
  if (!::GetOverlappedResult(handle, &req.ov, &n, FALSE)) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_OPERATION_ABORTED) return static_cast<int>(n);
    return n > 0 ? static_cast<int>(n) : -1;
  }
  return static_cast<int>(n);
}

}  // namespace

int PortDevice::WriteOs(const uint8_t* Buf, int Count) {
  if (Count < 1) return -1;
  {
    std::lock_guard lock(m_);
    if (closed_) return -1;
    os_->SetTimeouts(os_->gapMs, static_cast<DWORD>(WriteTimeoutMs(Count, os_->baud)));
  }
  const int n = RunTransfer(m_, closed_, os_->handle, Transfer::Write, const_cast<uint8_t*>(Buf), Count);
  if (n < Count) {
    // Timed out, or failed: what the driver still holds of this write
    // would go out late, in front of the next frame.
    std::lock_guard lock(m_);
    if (!closed_) {
      ::PurgeComm(os_->handle, PURGE_TXABORT | PURGE_TXCLEAR);
      if (n <= 0 && os_->Vanished()) lost_ = true;
    }
  }
  return n > 0 ? n : -1;
}

int PortDevice::ReadOs(uint8_t* Buf, int Count, int GapMs) {
  if (Count < 1) return -1;
  {
    std::lock_guard lock(m_);
    if (closed_) return 0;
    os_->SetTimeouts(static_cast<DWORD>(GapMs), os_->writeMs);
  }
  const int n = RunTransfer(m_, closed_, os_->handle, Transfer::Read, Buf, Count);
  if (n < 0) {
    std::lock_guard lock(m_);
    if (!closed_ && os_->Vanished()) lost_ = true;
  }
  return n;
}

int PortDevice::BytesWaiting() {
  std::lock_guard lock(m_);
  COMSTAT stat;
  if (closed_ || !os_->Status(stat)) return -1;
  return static_cast<int>(stat.cbInQue);
}

int32_t PortDevice::TakeErrors() {
  std::lock_guard lock(m_);
  if (closed_) return 0;
  COMSTAT stat;
  os_->Status(stat);
  int32_t errors = static_cast<int32_t>(os_->errors) | (lost_ ? kCeMode : 0);
  os_->errors = 0;
  return errors;
}

bool PortDevice::ModemStatus(uint32_t& Bits) {
  std::lock_guard lock(m_);
  if (closed_) return false;
  ++modemQueries_;
  DWORD m = 0;
  if (!::GetCommModemStatus(os_->handle, &m)) return false;
  Bits = m & (kMsCtsOn | kMsDsrOn | kMsRingOn | kMsRlsdOn);
  return true;
}

void PortDevice::PurgeInput() {
  std::lock_guard lock(m_);
  if (!closed_) ::PurgeComm(os_->handle, PURGE_RXABORT | PURGE_RXCLEAR);
}

bool PortDevice::DsrHold() {
  std::lock_guard lock(m_);
  COMSTAT stat;
  if (!closed_) os_->Status(stat);
  return os_->dsrHold;
}

void PortDevice::WatchEvents(uint32_t Mask) {
  std::lock_guard lock(m_);
  if (closed_) return;
  ::SetCommMask(os_->handle, Mask);
  os_->commMask = Mask;
}

bool PortDevice::Gone() {
  if (lost_) return true;
  std::lock_guard lock(m_);
  if (!closed_ && os_->Vanished()) lost_ = true;
  return lost_;
}

PortDevice::Wait PortDevice::WaitEventOs(const EventSignal& Stop, EventSignal& Rearm, uint32_t Monitored,
                                         int Known, uint32_t& Mask) {
  const HANDLE stop = Stop.Handle().event;
  const HANDLE rearm = Rearm.Handle().event;
  for (;;) {
    EventWait* w = nullptr;
    {
      std::lock_guard lock(m_);
      if (closed_) return Wait::Stop;
      if (!os_->wait) {
        os_->wait.reset(new (std::nothrow) EventWait);
        if (!os_->wait || !os_->wait->request.Valid()) {
          os_->wait.reset();
          return Wait::Stop;
        }
      }
      w = os_->wait.get();
      if (os_->commMask != Monitored) {
        ::SetCommMask(os_->handle, Monitored);
        os_->commMask = Monitored;
      }
      w->mask = 0;
      ::ResetEvent(w->request.ov.hEvent);
      if (!::WaitCommEvent(os_->handle, &w->mask, &w->request.ov) && ::GetLastError() != ERROR_IO_PENDING) {
        // Refused at once: the event may stay unsignalled, so it is set here
        // and the refusal is judged below like a wait that ended empty.
        ::SetEvent(w->request.ov.hEvent);
      }
    }
    const HANDLE handles[] = {stop, rearm, w->request.ov.hEvent};
    const DWORD r = ::WaitForMultipleObjects(3, handles, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) {
      if (const int linger = SlowWaitExitMs(); linger > 0 && r == WAIT_OBJECT_0) ::Sleep(static_cast<DWORD>(linger));
      // The pending wait is cancelled and its end awaited, so that its
      // record is free again; a record whose end never comes is given up.
      {
        std::lock_guard lock(m_);
        if (!closed_) ::CancelIoEx(os_->handle, &w->request.ov);
      }
      if (::WaitForSingleObject(w->request.ov.hEvent, 5000) != WAIT_OBJECT_0) (void)os_->wait.release();
      if (r == WAIT_OBJECT_0) return Wait::Stop;
      Rearm.Clear();
      return Wait::Rearm;
    }
    if (r != WAIT_OBJECT_0 + 2) return Wait::Stop;
    uint32_t happened = 0;
    bool answered = true;
    int waiting = 0;
    {
      std::lock_guard lock(m_);
      if (closed_) return Wait::Stop;
      DWORD n = 0;
      if (::GetOverlappedResult(os_->handle, &w->request.ov, &n, FALSE)) happened = w->mask;
      COMSTAT stat;
      answered = os_->Status(stat);
      waiting = static_cast<int>(stat.cbInQue);
      // Only a device that has gone is lost; a driver that fails a call
      // for a moment is asked again.
      if (!answered && os_->Vanished()) lost_ = true;
    }
    if (lost_) {
      Mask = kEvErr;
      return Wait::Lost;
    }
    if (!answered) {
      if (::WaitForSingleObject(stop, 10) == WAIT_OBJECT_0) return Wait::Stop;
      continue;
    }
    // Received characters are judged by the input queue, not by the event
    // bit: some drivers, and Wine on a pseudo-terminal, end the wait without
    // it (often as aborted) while bytes are waiting, and Wine also reports
    // it again and again for bytes a handler left unread. Only bytes beyond
    // those already reported are news.
    happened &= ~kEvRxChar;
    if ((Monitored & kEvRxChar) && waiting > Known) happened |= kEvRxChar;
    Mask = happened & Monitored;
    if (Mask) return Wait::Event;
    // Nothing new: wait again, but never spin on a driver that ends every
    // wait at once.
    if (::WaitForSingleObject(stop, 2) == WAIT_OBJECT_0) return Wait::Stop;
  }
}

void PortDevice::WaitStop(const EventSignal& Stop) { ::WaitForSingleObject(Stop.Handle().event, INFINITE); }

}  // namespace velt
