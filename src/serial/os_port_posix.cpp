// The Linux side of the serial port: termios, poll, eventfd.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "serial/os_port_posix.h"
#include "serial/os_port_slow_exit.h"
#include "serial/port_holders_linux.h"

namespace velt {

struct EventSignal::Native {
  int fd;
  int error;
};

EventSignal::EventSignal() : native_(new Native{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), 0}) {
  if (native_->fd < 0) native_->error = errno;
}
EventSignal::~EventSignal() {
  if (native_->fd >= 0) ::close(native_->fd);
}
bool EventSignal::Valid() const { return native_->fd >= 0; }
std::string EventSignal::Error() const { return std::strerror(native_->error); }
void EventSignal::Set() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(native_->fd, &one, sizeof one);
}
void EventSignal::Clear() {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(native_->fd, &count, sizeof count);
}

// The line-error counters of the driver.
struct LineCounts {
  int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};

struct PortDevice::Native {
  int fd;
  EventSignal closing;  // set by Close: wakes a waiting Read or Write
  // The termios flags the layer last asked for: a pty drops some of them,
  // and whether 1.5 stop bits may be asked for depends on the asked size.
  // Written under the device's lock, read by diagnostics without it.
  std::atomic<tcflag_t> requestedCflag{0};
  LineCounts counts;
  std::atomic<uint32_t> baud{9600};  // the speed in force, for the write time-out
  uint32_t lastModem = 0;
  bool modemKnown = false;

  explicit Native(int Fd) : fd(Fd) {}
  // Takes the line-error counters as they stand.
  void ResetCounts();
  // Applies the flags in Set within the flags in Clear; with OnlyIfCs5, only
  // when 5 data bits have been asked for.
  bool ApplyCflag(tcflag_t Clear, tcflag_t Set, bool OnlyIfCs5 = false);
};

std::string DeviceAccess(const std::string& Path) {
  struct stat st{};
  if (::stat(Path.c_str(), &st) != 0) return "";
  const group* g = ::getgrgid(st.st_gid);
  const std::string name = g ? g->gr_name : std::to_string(st.st_gid);
  char mode[11] = "----------";
  if (S_ISCHR(st.st_mode)) mode[0] = 'c';
  if (S_ISDIR(st.st_mode)) mode[0] = 'd';
  const char* rwx = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (st.st_mode & (0400 >> i)) mode[1 + i] = rwx[i];
  return "group " + name + ", mode " + mode;
}

namespace {

// A USB adapter's driver hands received bytes on at once instead of when its
// latency timer runs out, where it lets us ask; a pty refuses, quietly.
void AskLowLatency(int fd) {
  serial_struct s{};
  if (::ioctl(fd, TIOCGSERIAL, &s) != 0 || (s.flags & ASYNC_LOW_LATENCY) != 0) return;
  s.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &s);
}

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

// Another process that has the device open: "held by PID (NAME)"; empty
// when there is none (or the device is not known).
std::string HolderOf(bool Known, const struct stat& Device) {
  return Known && S_ISCHR(Device.st_mode) ? DescribeHolder(PortHolders(Device.st_rdev, ::getpid())) : "";
}

// A busy port's reason: its holder where one can be named.
std::string BusyDetail(const std::string& Holder, int err) { return Holder.empty() ? std::strerror(err) : Holder; }

const speed_t kSpeeds[] = {B110,   B300,    B1200,   B2400,   B4800,   B9600,   B19200,
                           B38400, B57600,  B115200, B230400, B460800, B500000, B921600};

speed_t SpeedOf(TBaudRate b) { return kSpeeds[b]; }

// The speed a port was left at, in baud (a speed outside the table counts as
// the slowest, which gives writes the longest time).
uint32_t BaudOf(speed_t s) {
  for (size_t i = 0; i < sizeof kSpeeds / sizeof kSpeeds[0]; ++i)
    if (kSpeeds[i] == s) return kBaudValues[i];
  return kBaudValues[0];
}

// What the device's disappearance looks like on a descriptor still open:
// a USB adapter unplugged, a pseudo-terminal whose other side closed.
bool GoneError(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

}  // namespace

void PortDevice::NativeDelete::operator()(Native* Os) const { delete Os; }

// Linux gives a tty's queues their own sizes: InQueue and OutQueue are not used.
std::shared_ptr<PortDevice> PortDevice::Open(const std::string& Name, OpenFailure& Why, std::string& Detail,
                                             int /*InQueue*/, int /*OutQueue*/) {
  Why = OpenFailure::None;
  int err = 0;
  std::string path = Name;
  int fd = Name.empty() ? (err = ENOENT, -1) : OpenOnce(Name, err);
  if (fd < 0 && !Name.empty() && Name.front() != '/') {
    int err2 = 0;
    fd = OpenOnce("/dev/" + Name, err2);
    if (fd < 0 && err == ENOENT) {
      err = err2;
      path = "/dev/" + Name;
    }
  }
  if (fd < 0) {
    Why = Classify(err);
    struct stat st{};
    Detail = Why == OpenFailure::Busy ? BusyDetail(HolderOf(::stat(path.c_str(), &st) == 0, st), err)
                                      : std::strerror(err);
    if (Why == OpenFailure::Permission) {
      const std::string access = DeviceAccess(path);
      if (!access.empty()) Detail = access;
    }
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
  // programs (also for root), TIOCEXCL keeps others from opening the device
  // after us, and a program that opened it before us without either (a
  // terminal, a script) is found among the processes' descriptors.
  struct stat device{};
  const bool known = ::fstat(fd, &device) == 0;
  const int locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  if (const std::string holder = HolderOf(known, device); locked != 0 || !holder.empty()) {
    Why = OpenFailure::Busy;
    Detail = BusyDetail(holder, locked);
    ::close(fd);
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);
  // The known state (see os_port.h): raw mode does not clear hardware flow
  // control, nor XON/XOFF on input or the restart on any character.
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
  AskLowLatency(fd);
  // Whatever waits in the input queue was meant for someone before us.
  ::tcflush(fd, TCIFLUSH);
  std::shared_ptr<PortDevice> dev;
  try {
    dev.reset(new PortDevice(NativePtr(new Native(fd))));
  } catch (const std::bad_alloc&) {
    return fail(OpenFailure::Other, ENOMEM);
  }
  if (!dev->os_->closing.Valid()) {
    Why = OpenFailure::Other;
    Detail = dev->os_->closing.Error();
    return nullptr;  // the device's destructor closes the descriptor
  }
  dev->os_->requestedCflag = t.c_cflag;
  dev->os_->baud = BaudOf(::cfgetospeed(&t));
  dev->os_->ResetCounts();
  return dev;
}

void PortDevice::WakeWaits() {
  if (os_->closing.Valid()) os_->closing.Set();
}

// The lock and the exclusive mode go with the descriptor's last user; they
// are given back first all the same, so that nothing of ours can keep the
// port busy for the next opening.
void PortDevice::Release() {
  ::flock(os_->fd, LOCK_UN);
  ::ioctl(os_->fd, TIOCNXCL);
  ::close(os_->fd);
}

bool PortDevice::Native::ApplyCflag(tcflag_t Clear, tcflag_t Set, bool OnlyIfCs5) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  // Judged by the data bits asked for: a pty keeps 8 whatever it is told.
  if (OnlyIfCs5 && (requestedCflag & CSIZE) != CS5) return false;
  t.c_cflag = (t.c_cflag & ~Clear) | Set;
  requestedCflag = (requestedCflag & ~Clear) | Set;
  // glibc reads the settings back and reports EINVAL when parity or data
  // bits did not take (a pty never keeps PARENB); what did take stays.
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool PortDevice::ApplyBaudRate(TBaudRate Value) {
  std::lock_guard lock(m_);
  if (closed_) return false;
  termios t{};
  if (::tcgetattr(os_->fd, &t) != 0) return false;
  ::cfsetispeed(&t, SpeedOf(Value));
  ::cfsetospeed(&t, SpeedOf(Value));
  os_->requestedCflag = (os_->requestedCflag & ~CBAUD) | (t.c_cflag & CBAUD);
  if (::tcsetattr(os_->fd, TCSANOW, &t) != 0) return false;
  os_->baud = BaudValue(Value);
  return true;
}

bool PortDevice::ApplyParity(TParity Value) {
  const tcflag_t all = PARENB | PARODD | CMSPAR;
  tcflag_t set = 0;
  switch (Value) {
    case paNone:
      break;
    case paOdd:
      set = PARENB | PARODD;
      break;
    case paEven:
      set = PARENB;
      break;
    case paMark:
      set = PARENB | PARODD | CMSPAR;
      break;
    case paSpace:
      set = PARENB | CMSPAR;
      break;
    default:
      return false;
  }
  std::lock_guard lock(m_);
  return !closed_ && os_->ApplyCflag(all, set);
}

bool PortDevice::ApplyStopbits(TStopbits Value) {
  // One and a half stop bits exist only with 5 data bits.
  if (Value != sb1_0 && Value != sb1_5 && Value != sb2_0) return false;
  std::lock_guard lock(m_);
  return !closed_ && os_->ApplyCflag(CSTOPB, Value == sb1_0 ? 0 : CSTOPB, Value == sb1_5);
}

bool PortDevice::ApplyDatabits(TDatabits Value) {
  static const tcflag_t kSizes[] = {0, CS5, CS6, CS7, CS8};
  if (Value == da4 || Value > da8) return false;  // no 4-bit characters on this system
  std::lock_guard lock(m_);
  return !closed_ && os_->ApplyCflag(CSIZE, kSizes[Value]);
}

intptr_t PortDevice::NativeHandle() const { return os_->fd; }

uint32_t RequestedCflag(const PortDevice& Device) {
  return static_cast<uint32_t>(Device.System().requestedCflag.load());
}

int PortDevice::WriteOs(const uint8_t* Buf, int Count) {
  using Ms = std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + Ms(WriteTimeoutMs(Count, os_->baud));
  int done = 0;
  bool timedOut = false;
  while (done < Count) {
    ssize_t n;
    int err;
    {
      std::lock_guard lock(m_);
      if (closed_) break;
      n = ::write(os_->fd, Buf + done, static_cast<size_t>(Count - done));
      err = errno;
    }
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n == 0 || (err != EAGAIN && err != EINTR)) {
      if (n < 0 && GoneError(err)) lost_ = true;
      break;
    }
    // The output queue is full: wait for room, for Close, or for the time
    // the whole write may take.
    const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p[2] = {{os_->fd, POLLOUT, 0}, {os_->closing.Handle().fd, POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (p[1].revents) break;
    if (!(p[0].revents & POLLOUT) && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
  }
  if (timedOut) {
    // What the driver still holds of this write would go out late, in front
    // of the next frame: it is dropped.
    std::lock_guard lock(m_);
    if (!closed_) ::tcflush(os_->fd, TCOFLUSH);
  }
  return done > 0 ? done : -1;
}

int PortDevice::ReadOs(uint8_t* Buf, int Count, int GapMs) {
  int got = 0;
  bool hungUp = false;
  for (;;) {
    ssize_t n;
    int err;
    {
      std::lock_guard lock(m_);
      if (closed_) return got;
      // With VMIN = VTIME = 0 an empty queue reads as 0, not as EAGAIN.
      n = ::read(os_->fd, Buf + got, static_cast<size_t>(Count - got));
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
    pollfd p[2] = {{os_->fd, POLLIN, 0}, {os_->closing.Handle().fd, POLLIN, 0}};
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
  if (closed_ || ::ioctl(os_->fd, FIONREAD, &n) != 0) return -1;
  return n;
}

void PortDevice::Native::ResetCounts() {
  serial_icounter_struct c{};
  if (::ioctl(fd, TIOCGICOUNT, &c) == 0) counts = {c.frame, c.overrun, c.parity, c.brk, c.buf_overrun};
}

int32_t PortDevice::TakeErrors() {
  std::lock_guard lock(m_);
  if (closed_) return 0;
  int32_t errors = lost_ ? kCeMode : 0;
  serial_icounter_struct c{};
  if (::ioctl(os_->fd, TIOCGICOUNT, &c) == 0) {
    if (c.frame != os_->counts.frame) errors |= kCeFrame;
    if (c.overrun != os_->counts.overrun) errors |= kCeOverrun;
    if (c.parity != os_->counts.parity) errors |= kCeRxParity;
    if (c.brk != os_->counts.brk) errors |= kCeBreak;
    if (c.buf_overrun != os_->counts.bufOverrun) errors |= kCeRxOver;
    os_->counts = {c.frame, c.overrun, c.parity, c.brk, c.buf_overrun};
  }
  return errors;
}

bool PortDevice::ModemStatus(uint32_t& Bits) {
  std::lock_guard lock(m_);
  int m = 0;
  if (!closed_) ++modemQueries_;
  if (closed_ || ::ioctl(os_->fd, TIOCMGET, &m) != 0) return false;
  Bits = ((m & TIOCM_CTS) ? kMsCtsOn : 0) | ((m & TIOCM_DSR) ? kMsDsrOn : 0) |
         ((m & TIOCM_RI) ? kMsRingOn : 0) | ((m & TIOCM_CD) ? kMsRlsdOn : 0);
  return true;
}

void PortDevice::PurgeInput() {
  std::lock_guard lock(m_);
  if (!closed_) ::tcflush(os_->fd, TCIFLUSH);
}

// No DSR flow control is set here, and Linux has no other hold on DSR.
bool PortDevice::DsrHold() { return false; }

// The events are watched by poll(), which is given them at each wait.
void PortDevice::WatchEvents(uint32_t) {}

bool PortDevice::Gone() {
  if (lost_) return true;
  std::lock_guard lock(m_);
  if (closed_) return lost_;
  termios t{};
  if (::tcgetattr(os_->fd, &t) != 0 && GoneError(errno)) lost_ = true;
  return lost_;
}

PortDevice::Wait PortDevice::WaitEventOs(const EventSignal& Stop, EventSignal& Rearm, uint32_t Monitored,
                                         int Known, uint32_t& Mask) {
  const uint32_t modemEvents = kEvCts | kEvDsr | kEvRlsd | kEvRing;
  uint32_t modem = 0;
  // On a USB adapter every modem query is a transfer on the bus: ask only
  // while someone listens to the lines.
  const bool watchModem = (Monitored & modemEvents) && ModemStatus(modem);
  if (!watchModem) {
    os_->modemKnown = false;
  } else if (!os_->modemKnown) {
    os_->lastModem = modem;
    os_->modemKnown = true;
  }
  // Bytes a handler left unread are not news: only more bytes are.
  const int left = (Monitored & kEvRxChar) ? Known : 0;
  const bool rx = (Monitored & kEvRxChar) != 0;
  for (;;) {
    pollfd p[4] = {{Stop.Handle().fd, POLLIN, 0},
                   {Rearm.Handle().fd, POLLIN, 0},
                   {os_->fd, static_cast<short>(rx && left == 0 ? POLLIN : 0), 0},
                   {os_->closing.Handle().fd, POLLIN, 0}};
    const int timeout = (watchModem || left > 0) ? 10 : -1;
    const int r = ::poll(p, 4, timeout);
    if (r < 0 && errno != EINTR) return Wait::Stop;
    if (p[0].revents || p[3].revents) {
      if (const int linger = SlowWaitExitMs(); linger > 0) {
        pollfd q{os_->fd, 0, 0};
        ::poll(&q, 1, linger);
      }
      return Wait::Stop;
    }
    if (p[1].revents) {
      Rearm.Clear();
      return Wait::Rearm;
    }
    Mask = 0;
    if (p[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      std::lock_guard lock(m_);
      lost_ = true;
      Mask = kEvErr;
      return Wait::Lost;
    }
    if (rx && (p[2].revents & POLLIN)) Mask |= kEvRxChar;
    if (rx && left > 0 && BytesWaiting() > left) Mask |= kEvRxChar;
    if (watchModem && ModemStatus(modem) && modem != os_->lastModem) {
      Mask |= ModemLineEvents(os_->lastModem, modem);
      os_->lastModem = modem;
    }
    Mask &= Monitored;
    if (Mask) return Wait::Event;
  }
}

void PortDevice::WaitStop(const EventSignal& Stop) {
  pollfd p{Stop.Handle().fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace velt
