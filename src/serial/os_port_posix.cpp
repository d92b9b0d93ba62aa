// POSIX (Linux) side of the serial port: termios, poll, eventfd.
#include <cerrno>
#include <cstring>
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

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
StopSignal::~StopSignal() {
  if (fd_ >= 0) ::close(fd_);
}
void StopSignal::Set() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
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
  auto dev = std::shared_ptr<PortDevice>(new PortDevice(fd));
  dev->requestedCflag_ = static_cast<uint32_t>(t.c_cflag);
  return dev;
}

void PortDevice::Close() {
  std::lock_guard lock(m_);
  if (closed_) return;
  closed_ = true;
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
  if (OnlyIfCs5 && (t.c_cflag & CSIZE) != CS5) return false;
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
  bool failed = false;
  while (done < Count && !failed) {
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
    } else if (n < 0 && (err == EAGAIN || err == EINTR)) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) failed = true;
    } else {
      failed = true;
    }
  }
  return done > 0 ? done : -1;
}

int PortDevice::Read(uint8_t* Buf, int Count, int GapMs) {
  int got = 0;
  for (;;) {
    ssize_t n;
    int err;
    {
      std::lock_guard lock(m_);
      if (closed_) return got > 0 ? got : -1;
      n = ::read(fd_, Buf + got, static_cast<size_t>(Count - got));
      err = errno;
    }
    if (n > 0) {
      got += static_cast<int>(n);
      if (got >= Count) return got;
    } else if (n == 0) {
      return got;
    } else if (err != EAGAIN && err != EINTR) {
      return got > 0 ? got : -1;
    }
    // Before the first byte there is no time limit; the closed flag is
    // looked at every 100 ms.
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, got > 0 ? GapMs : 100);
    if (r == 0 && got > 0) return got;
    if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
      return got > 0 ? got : -1;
  }
}

int PortDevice::BytesWaiting() {
  std::lock_guard lock(m_);
  int n = 0;
  if (closed_ || ::ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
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
  if (closed_ || ::ioctl(fd_, TIOCMGET, &m) != 0) return false;
  Bits = ((m & TIOCM_CTS) ? MS_CTS_ON : 0) | ((m & TIOCM_DSR) ? MS_DSR_ON : 0) |
         ((m & TIOCM_RI) ? MS_RING_ON : 0) | ((m & TIOCM_CD) ? MS_RLSD_ON : 0);
  return true;
}

void PortDevice::PurgeInput() {
  std::lock_guard lock(m_);
  if (!closed_) ::tcflush(fd_, TCIFLUSH);
}

PortDevice::Wait PortDevice::WaitEvent(const StopSignal& Stop, uint32_t Monitored, int Known, uint32_t& Mask) {
  const uint32_t modemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
  uint32_t modem = 0;
  const bool watchModem = (Monitored & modemEvents) && ModemStatus(modem);
  if (watchModem && !modemKnown_) {
    lastModem_ = modem;
    modemKnown_ = true;
  }
  // Bytes a handler left unread are not news: only more bytes are.
  const int left = (Monitored & EV_RXCHAR) ? Known : 0;
  const bool rx = (Monitored & EV_RXCHAR) != 0;
  for (;;) {
    pollfd p[2] = {{Stop.Native(), POLLIN, 0}, {fd_, static_cast<short>(rx && left == 0 ? POLLIN : 0), 0}};
    const int timeout = (watchModem || left > 0) ? 10 : -1;
    const int r = ::poll(p, 2, timeout);
    if (r < 0 && errno != EINTR) return Wait::Stop;
    if (p[0].revents) return Wait::Stop;
    Mask = 0;
    if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      std::lock_guard lock(m_);
      lost_ = true;
      Mask = EV_ERR;
      return Wait::Lost;
    }
    if (rx && (p[1].revents & POLLIN)) Mask |= EV_RXCHAR;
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

void PortDevice::WaitStop(const StopSignal& Stop) {
  pollfd p{Stop.Native(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace velt
