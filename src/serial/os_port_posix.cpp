// POSIX (Linux) side of the serial port: termios, poll, eventfd.
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "serial/os_port.h"

namespace velt {

std::string DescribeOpenFailure(OpenFailure Why, const std::string& Device, const std::string& Detail) {
  switch (Why) {
    case OpenFailure::None:
      return "";
    case OpenFailure::NoDevice:
      return Device + ": no such device";
    case OpenFailure::Permission:
      return Device + ": permission denied (the user must be in the dialout group)";
    case OpenFailure::Busy:
      return Device + ": port busy (another program holds it)";
    case OpenFailure::NotASerialPort:
      return Device + ": not a serial port";
    case OpenFailure::Other:
      break;
  }
  return Device + ": cannot be opened (" + Detail + ")";
}

EventSignal::EventSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) error_ = errno;
}
EventSignal::~EventSignal() {
  if (fd_ >= 0) ::close(fd_);
}
void EventSignal::Set() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}
void EventSignal::Clear() {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

namespace {

int OpenOnce(const std::string& name, int& err) {
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  err = fd < 0 ? errno : 0;
  return fd;
}

OpenFailure Classify(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      return OpenFailure::NoDevice;
    case EACCES:
    case EPERM:
      return OpenFailure::Permission;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenFailure::Busy;
    default:
      return OpenFailure::Other;
  }
}

speed_t SpeedOf(TBaudRate b) {
  static const speed_t kSpeeds[] = {B110,    B300,    B1200,   B2400,   B4800,   B9600,   B19200,
                                    B38400,  B57600,  B115200, B230400, B460800, B500000, B921600};
  return kSpeeds[b];
}

}  // namespace

PortDevice::PortDevice(int Fd) : fd_(Fd) {}

PortDevice::~PortDevice() { Close(); }

std::shared_ptr<PortDevice> PortDevice::Open(const std::string& Name, OpenFailure& Why, std::string& Detail) {
  Why = OpenFailure::None;
  int err = 0;
  int fd = Name.empty() ? (err = ENOENT, -1) : OpenOnce(Name, err);
  if (fd < 0 && !Name.empty() && Name.front() != '/') {
    int err2 = 0;
    fd = OpenOnce("/dev/" + Name, err2);
    if (fd < 0 && err == ENOENT) err = err2;
  }
  if (fd < 0) {
    Why = Classify(err);
    Detail = std::strerror(err);
    return nullptr;
  }
  auto fail = [&](OpenFailure why, int e) {
    Why = why;
    Detail = std::strerror(e);
    ::close(fd);
    return nullptr;
  };
  termios t{};
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) return fail(OpenFailure::NotASerialPort, ENOTTY);
  // Two programs never share a port: the advisory lock works between
  // programs (also for root), TIOCEXCL keeps others from opening the device.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(OpenFailure::Busy, errno);
  ::ioctl(fd, TIOCEXCL);
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
  // Whatever waits in the input queue was meant for someone before us.
  ::tcflush(fd, TCIFLUSH);
  std::shared_ptr<PortDevice> dev;
  try {
    dev.reset(new PortDevice(fd));
  } catch (const std::bad_alloc&) {
    return fail(OpenFailure::Other, ENOMEM);
  }
  if (!dev->closing_.Valid()) {
    Why = OpenFailure::Other;
    Detail = std::strerror(dev->closing_.Error());
    return nullptr;  // the device's destructor closes the descriptor
  }
  dev->requestedCflag_ = static_cast<uint32_t>(t.c_cflag);
  dev->ResetCounts();
  return dev;
}

void PortDevice::Close() {
  std::lock_guard lock(m_);
  if (closed_) return;
  closed_ = true;
  if (closing_.Valid()) closing_.Set();
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

bool PortDevice::IsClosed() {
  std::lock_guard lock(m_);
  return closed_;
}

bool PortDevice::ApplyCflag(uint32_t Clear, uint32_t Set, bool OnlyIfCs5) {
  std::lock_guard lock(m_);
  if (closed_) return false;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  // Judged by the data bits asked for: a pty keeps 8 whatever it is told.
  if (OnlyIfCs5 && (requestedCflag_ & CSIZE) != CS5) return false;
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(Clear)) | static_cast<tcflag_t>(Set);
  requestedCflag_ = (requestedCflag_ & ~Clear) | Set;
  // glibc reads the settings back and reports EINVAL when parity or data
  // bits did not take (a pty never keeps PARENB); what did take stays.
  return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool PortDevice::ApplyBaudRate(TBaudRate Value) {
  std::lock_guard lock(m_);
  if (closed_) return false;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  ::cfsetispeed(&t, SpeedOf(Value));
  ::cfsetospeed(&t, SpeedOf(Value));
  requestedCflag_ = (requestedCflag_ & ~static_cast<uint32_t>(CBAUD)) | (t.c_cflag & CBAUD);
  return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool PortDevice::ApplyParity(TParity Value) {
  const uint32_t all = PARENB | PARODD | CMSPAR;
  switch (Value) {
    case paNone:
      return ApplyCflag(all, 0);
    case paOdd:
      return ApplyCflag(all, PARENB | PARODD);
    case paEven:
      return ApplyCflag(all, PARENB);
    case paMark:
      return ApplyCflag(all, PARENB | PARODD | CMSPAR);
    case paSpace:
      return ApplyCflag(all, PARENB | CMSPAR);
  }
  return false;
}

bool PortDevice::ApplyStopbits(TStopbits Value) {
  switch (Value) {
    case sb1_0:
      return ApplyCflag(CSTOPB, 0);
    case sb1_5:  // one and a half stop bits exist only with 5 data bits
      return ApplyCflag(CSTOPB, CSTOPB, true);
    case sb2_0:
      return ApplyCflag(CSTOPB, CSTOPB);
  }
  return false;
}

bool PortDevice::ApplyDatabits(TDatabits Value) {
  static const tcflag_t kSizes[] = {0, CS5, CS6, CS7, CS8};
  if (Value == da4) return false;  // no 4-bit characters on this system
  return ApplyCflag(CSIZE, kSizes[Value]);
}

uint32_t PortDevice::RequestedCflag() {
  std::lock_guard lock(m_);
  return requestedCflag_;
}

int PortDevice::Write(const uint8_t* Buf, int Count) {
  int done = 0;
  while (done < Count) {
    ssize_t n;
    int err;
    {
      std::lock_guard lock(m_);
      if (closed_) break;
      n = ::write(fd_, Buf + done, static_cast<size_t>(Count - done));
      err = errno;
    }
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n == 0 || (err != EAGAIN && err != EINTR)) break;
    // The output queue is full: wait for room, or for Close.
    pollfd p[2] = {{fd_, POLLOUT, 0}, {closing_.Native(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (p[1].revents) break;
    if (!(p[0].revents & POLLOUT) && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
  }
  return done > 0 ? done : -1;
}

int PortDevice::Read(uint8_t* Buf, int Count, int GapMs) {
  int got = 0;
  bool hungUp = false;
  for (;;) {
    ssize_t n;
    int err;
    {
      std::lock_guard lock(m_);
      if (closed_) return got;
      // With VMIN = VTIME = 0 an empty queue reads as 0, not as EAGAIN.
      n = ::read(fd_, Buf + got, static_cast<size_t>(Count - got));
      err = errno;
    }
    if (n > 0) {
      got += static_cast<int>(n);
      if (got >= Count) return got;
      continue;
    }
    if (n < 0 && err != EAGAIN && err != EINTR) return got > 0 ? got : -1;
    // The queue is empty now.
    if (hungUp) return got > 0 ? got : -1;
    // Before the first byte there is no time limit; after it, the gap.
    pollfd p[2] = {{fd_, POLLIN, 0}, {closing_.Native(), POLLIN, 0}};
    const int r = ::poll(p, 2, got > 0 ? GapMs : -1);
    if (r < 0 && errno != EINTR) return got > 0 ? got : -1;
    if (r == 0) return got;
    if (p[1].revents) continue;  // Close: seen at the top of the loop
    // A hung-up line still gives what it holds, then ends the read.
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp = true;
  }
}

int PortDevice::BytesWaiting() {
  std::lock_guard lock(m_);
  int n = 0;
  if (closed_ || ::ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

void PortDevice::ResetCounts() {
  serial_icounter_struct c{};
  if (::ioctl(fd_, TIOCGICOUNT, &c) == 0) counts_ = {c.frame, c.overrun, c.parity, c.brk, c.buf_overrun};
}

int32_t PortDevice::TakeErrors() {
  std::lock_guard lock(m_);
  if (closed_) return 0;
  int32_t errors = lost_ ? CE_MODE : 0;
  serial_icounter_struct c{};
  if (::ioctl(fd_, TIOCGICOUNT, &c) == 0) {
    if (c.frame != counts_.frame) errors |= CE_FRAME;
    if (c.overrun != counts_.overrun) errors |= CE_OVERRUN;
    if (c.parity != counts_.parity) errors |= CE_RXPARITY;
    if (c.brk != counts_.brk) errors |= CE_BREAK;
    if (c.buf_overrun != counts_.bufOverrun) errors |= CE_RXOVER;
    counts_ = {c.frame, c.overrun, c.parity, c.brk, c.buf_overrun};
  }
  return errors;
}

bool PortDevice::ModemStatus(uint32_t& Bits) {
  std::lock_guard lock(m_);
  int m = 0;
  if (!closed_) ++modemQueries_;
  if (closed_ || ::ioctl(fd_, TIOCMGET, &m) != 0) return false;
  Bits = ((m & TIOCM_CTS) ? MS_CTS_ON : 0) | ((m & TIOCM_DSR) ? MS_DSR_ON : 0) |
         ((m & TIOCM_RI) ? MS_RING_ON : 0) | ((m & TIOCM_CD) ? MS_RLSD_ON : 0);
  return true;
}

void PortDevice::PurgeInput() {
  std::lock_guard lock(m_);
  if (!closed_) ::tcflush(fd_, TCIFLUSH);
}

PortDevice::Wait PortDevice::WaitEvent(const EventSignal& Stop, EventSignal& Rearm, uint32_t Monitored,
                                       int Known, uint32_t& Mask) {
  const uint32_t modemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
  uint32_t modem = 0;
  // On a USB adapter every modem query is a transfer on the bus: ask only
  // while someone listens to the lines.
  const bool watchModem = (Monitored & modemEvents) && ModemStatus(modem);
  if (!watchModem) {
    modemKnown_ = false;
  } else if (!modemKnown_) {
    lastModem_ = modem;
    modemKnown_ = true;
  }
  // Bytes a handler left unread are not news: only more bytes are.
  const int left = (Monitored & EV_RXCHAR) ? Known : 0;
  const bool rx = (Monitored & EV_RXCHAR) != 0;
  for (;;) {
    pollfd p[3] = {{Stop.Native(), POLLIN, 0},
                   {Rearm.Native(), POLLIN, 0},
                   {fd_, static_cast<short>(rx && left == 0 ? POLLIN : 0), 0}};
    const int timeout = (watchModem || left > 0) ? 10 : -1;
    const int r = ::poll(p, 3, timeout);
    if (r < 0 && errno != EINTR) return Wait::Stop;
    if (p[0].revents) return Wait::Stop;
    if (p[1].revents) {
      Rearm.Clear();
      return Wait::Rearm;
    }
    Mask = 0;
    if (p[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      std::lock_guard lock(m_);
      lost_ = true;
      Mask = EV_ERR;
      return Wait::Lost;
    }
    if (rx && (p[2].revents & POLLIN)) Mask |= EV_RXCHAR;
    if (rx && left > 0 && BytesWaiting() > left) Mask |= EV_RXCHAR;
    if (watchModem && ModemStatus(modem) && modem != lastModem_) {
      const uint32_t changed = modem ^ lastModem_;
      if (changed & MS_CTS_ON) Mask |= EV_CTS;
      if (changed & MS_DSR_ON) Mask |= EV_DSR;
      if (changed & MS_RLSD_ON) Mask |= EV_RLSD;
      if ((changed & MS_RING_ON) && !(modem & MS_RING_ON)) Mask |= EV_RING;
      lastModem_ = modem;
    }
    Mask &= Monitored;
    if (Mask) return Wait::Event;
  }
}

void PortDevice::WaitStop(const EventSignal& Stop) {
  pollfd p{Stop.Native(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace velt
