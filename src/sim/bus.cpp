#include "sim/bus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tools/codecs.h"

namespace velt::sim {

uint64_t NowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

namespace {
constexpr uint64_t kSpinUs = 150;
constexpr uint64_t kBusyAfterBootUs = 100'000;
// A wait that ends this much later than asked, or one cycle's work taking
// this long, is the simulator standing still.
constexpr uint64_t kStallUs = 100'000;

// The silence that ends a frame on the line: one and a half character times.
uint64_t FrameEndSilenceUs(uint64_t charUs) { return charUs * 3 / 2; }

// Cuts Frame, from At on, into boot frames a card takes as complete and
// valid, back to back, each cut where the frame's own content says it ends;
// their lengths go to Lengths. False when the rest cannot be so cut. Where a
// piece reads both as a program line and as a boot request, the line is
// tried first; Dead holds the places known not to start such a run.
bool CutIntoBootFrames(const ByteString& Frame, size_t At, std::vector<size_t>& Lengths, std::set<size_t>& Dead) {
  if (At == Frame.size()) return true;
  if (Dead.count(At)) return false;
  for (const size_t len : {ProgramLineAt(Frame, At), BootRequestAt(Frame, At) ? kBootRequestSize : 0}) {
    if (len == 0) continue;
    Lengths.push_back(len);
    if (CutIntoBootFrames(Frame, At + len, Lengths, Dead)) return true;
    Lengths.pop_back();
  }
  Dead.insert(At);
  return false;
}

uint32_t BaudOf(speed_t s) {
  switch (s) {
    case B110: return 110;
    case B300: return 300;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B500000: return 500000;
    case B921600: return 921600;
    default: return 0;
  }
}
}  // namespace

BusSimulator::BusSimulator(BusOptions Options, std::vector<CardConfig> Cards) : opt_(std::move(Options)) {
  std::sort(Cards.begin(), Cards.end(), [](const CardConfig& a, const CardConfig& b) { return a.Address < b.Address; });
  for (auto& c : Cards) cards_.emplace_back(std::move(c), opt_.Times);
}

BusSimulator::~BusSimulator() { Stop(); }

bool BusSimulator::Start(std::string& Error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    Error = "cannot create a pseudo-terminal";
    return false;
  }
  // ptsname_r: several buses may start at once in one process (ptsname's
  // buffer is shared by all threads).
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    Error = "cannot name the pseudo-terminal's slave side";
    return false;
  }
  slave_ = name;
  termios t{};
  ::tcgetattr(master_, &t);
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  ::tcsetattr(master_, TCSANOW, &t);
  if (!opt_.Link.empty()) {
    ::unlink(opt_.Link.c_str());
    if (::symlink(slave_.c_str(), opt_.Link.c_str()) != 0) {
      Error = "cannot make the link " + opt_.Link;
      return false;
    }
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  startUs_ = NowUs();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void BusSimulator::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  thread_.join();
  CloseMaster();
  ::close(wake_);
  if (!opt_.Link.empty()) {
    char target[4096];
    const ssize_t len = ::readlink(opt_.Link.c_str(), target, sizeof target - 1);
    if (len > 0 && slave_ == std::string(target, static_cast<size_t>(len))) ::unlink(opt_.Link.c_str());
  }
}

void BusSimulator::PullCable() {
  pullRequested_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

void BusSimulator::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

LineSettings BusSimulator::ReadSettings() {
  termios t{};
  if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return {};
  return {BaudOf(cfgetospeed(&t)), (t.c_cflag & CSTOPB) != 0};
}

uint64_t BusSimulator::CharTimeUs(const LineSettings& s) const {
  if (opt_.Fast || s.Baud == 0) return 0;
  return 11'000'000ull / s.Baud;
}

uint64_t AdapterDeliveryUs(uint64_t DueUs, uint64_t StartUs, uint32_t LatencyMs) {
  if (LatencyMs == 0 || DueUs <= StartUs) return DueUs;
  const uint64_t period = LatencyMs * 1000ull;
  return StartUs + (DueUs - StartUs + period - 1) / period * period;
}

void BusSimulator::Queue(std::vector<Outgoing>& out, uint64_t baseUs, const LineSettings& s) {
  for (Outgoing& o : out) {
    const uint64_t due = baseUs + o.DelayMs * 1000ull + o.Bytes.size() * CharTimeUs(s);
    pending_.push_back({AdapterDeliveryUs(due, startUs_, opt_.AdapterLatencyMs), std::move(o.Bytes), s});
  }
  out.clear();
}

void BusSimulator::EndFrame(uint64_t nowUs) {
  const ByteString frame = std::move(frame_);
  frame_.clear();
  const LineSettings s = frameSettings_;
  // A boot frame made of two or more whole frames back to back is the
  // program's writes joined in delivery, not on the line: the program writes
  // a boot frame only after the answer to the one before or after its resend
  // interval (a resend of a line, then the next line, say), but the pty
  // hands over, in one read, writes that a loaded machine delivered to the
  // master late (measured: up to ~500 ms), so the silence between them is
  // lost. A real line would have carried them apart and a card would have
  // taken each: so does the bus, the first at the frame's end and each
  // further one as the line would carry it after the one before. It cuts
  // only where each piece's own content says it ends (a program line's
  // record gives its length, a boot request has a fixed one) and only when
  // every piece is a frame a card takes as complete and valid; anything else
  // stays as it came, to be refused as a card would refuse it. Plain
  // application polls and acknowledgements need no such care: the card
  // reads an application frame as a run of commands.
  std::vector<size_t> pieces;
  std::set<size_t> dead;
  if (IsBootLine(s) && CutIntoBootFrames(frame, 0, pieces, dead) && pieces.size() > 1) {
    joinedInDelivery_ += static_cast<int>(pieces.size() - 1);
    const uint64_t ct = CharTimeUs(s);
    uint64_t at = nowUs;
    size_t from = 0;
    for (const size_t len : pieces) {
      if (from > 0) at += len * ct + FrameEndSilenceUs(ct);
      TakeFrame(frame.substr(from, len), s, at);
      from += len;
    }
    return;
  }
  TakeFrame(frame, s, nowUs);
}

void BusSimulator::TakeFrame(const ByteString& frame, const LineSettings& s, uint64_t nowUs) {
  std::vector<Outgoing> out;
  const uint64_t nowMs = (nowUs - startUs_) / 1000;
  if (IsAppLine(s)) {
    for (SimCard& c : cards_) {
      c.OnAppFrame(frame, nowMs, out);
      Queue(out, nowUs, s);
    }
  } else if (IsBootLine(s)) {
    for (SimCard& c : cards_) {
      c.OnBootFrame(frame, nowMs, out);
      Queue(out, nowUs, s);
      if (c.CablePullDue()) pullRequested_ = true;
    }
  } else {
    ++noise_;
    faults_.push_back("bytes at " + std::to_string(s.Baud) + " baud, " + (s.TwoStopBits ? "2" : "1") +
                      " stop bits: " + HexDump(frame));
  }
}

void BusSimulator::Deliver(uint64_t nowUs) {
  LineSettings now;
  bool known = false;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->dueUs > nowUs) {
      ++it;
      continue;
    }
    if (!known) now = ReadSettings(), known = true;
    // An answer sent at other settings than the program now listens at is
    // garbage to it: it does not arrive. Nobody on the slave side: lost too.
    if (!hungUp_ && it->settings == now && master_ >= 0) {
      [[maybe_unused]] ssize_t n = ::write(master_, it->bytes.data(), it->bytes.size());
      deliverLateSum_ += nowUs - it->dueUs;
      ++deliverCount_;
    }
    it = pending_.erase(it);
  }
}

void BusSimulator::Run() {
  // The bus keeps time to the character: timers wake it without slack.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  uint64_t nextTickUs = 0;
  while (!stop_) {
    uint64_t now = NowUs();
    // The line's own moments: a frame's end, an answer's last character.
    uint64_t lineUs = UINT64_MAX;
    if (!frame_.empty()) lineUs = std::min(lineUs, frameEndUs_);
    for (const Pending& p : pending_) lineUs = std::min(lineUs, p.dueUs);
    // A wake-up from a timed wait comes late by tens of microseconds: paced,
    // the bus sleeps until shortly before a moment of the line and spins the
    // rest, so that answers arrive when the line would have carried them.
    if (!opt_.Fast && lineUs != UINT64_MAX && lineUs > now && lineUs - now <= kSpinUs) {
      while (now < lineUs && !stop_) now = NowUs();
    }
    const uint64_t nextUs = std::min(nextTickUs, lineUs);
    uint64_t waitUs = nextUs <= now ? 0 : nextUs - now;
    if (!opt_.Fast && nextUs == lineUs && waitUs > kSpinUs) waitUs -= kSpinUs;
    // Precise: while the boot loader's traffic flows, the bus polls the line
    // without sleeping, as a card's own processor would watch its UART.
    if (opt_.Precise && !opt_.Fast && now - lastBootUs_ < kBusyAfterBootUs) waitUs = 0;
    // While nobody holds the slave, the master reports hang-up on every
    // poll: look again every 10 ms instead of spinning.
    if (hungUp_) waitUs = std::min<uint64_t>(waitUs, 10'000);
    const timespec timeout{static_cast<time_t>(waitUs / 1'000'000), static_cast<long>(waitUs % 1'000'000) * 1000};

    pollfd p[2] = {{wake_, POLLIN, 0}, {master_, static_cast<short>(hungUp_ || master_ < 0 ? 0 : POLLIN), 0}};
    const int nfds = master_ >= 0 ? 2 : 1;
    if (hungUp_ && master_ >= 0) {
      ::ppoll(p, 1, &timeout, nullptr);
      pollfd probe{master_, POLLIN, 0};
      ::poll(&probe, 1, 0);
      hungUp_ = (probe.revents & POLLHUP) != 0;
      if (!hungUp_) p[1].revents = probe.revents;
    } else {
      ::ppoll(p, static_cast<nfds_t>(nfds), &timeout, nullptr);
      if (nfds == 2 && (p[1].revents & POLLHUP) && !(p[1].revents & POLLIN)) hungUp_ = true;
    }
    if (p[0].revents & POLLIN) {
      uint64_t v;
      [[maybe_unused]] ssize_t n = ::read(wake_, &v, sizeof v);
    }

    std::lock_guard lock(m_);
    const uint64_t t = NowUs();
    // The wait ended far later than asked. Seen on a loaded machine with many
    // buses whose programs open and close their ports: the wait on the
    // master returning up to seconds late, the same 2.1 s in several buses
    // at once, also with the bus thread at a real-time priority (where a
    // plain timed sleep was never more than 4 ms late): it is the
    // pseudo-terminal layer that holds the bus then, not the processor.
    if (t > now + waitUs + kStallUs) {
      ++stalls_;
      longestStallUs_ = std::max(longestStallUs_, t - now - waitUs);
    }
    if (master_ >= 0 && (p[1].revents & POLLIN)) {
      uint8_t buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        const LineSettings s = ReadSettings();
        if (!frame_.empty() && !(s == frameSettings_)) EndFrame(t);
        if (IsBootLine(s)) lastBootUs_ = t;
        if (frame_.empty()) frameSettings_ = s;
        frame_.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        // The line carries the bytes one after the other; a frame ends after
        // a silence of one and a half character times (2 ms unpaced, where
        // a pty may hand over one write in pieces).
        const uint64_t ct = CharTimeUs(s);
        lineFreeUs_ = std::max(lineFreeUs_, t) + static_cast<uint64_t>(n) * ct;
        frameEndUs_ = lineFreeUs_ + (ct ? FrameEndSilenceUs(ct) : 2000);
        if (opt_.Echo) {
          std::vector<Outgoing> echo{{ByteString(reinterpret_cast<char*>(buf), static_cast<size_t>(n)), 0}};
          Queue(echo, lineFreeUs_ - static_cast<uint64_t>(n) * ct, s);
        }
      }
    }
    if (!frame_.empty() && t >= frameEndUs_) {
      endLateSum_ += t - frameEndUs_;
      ++endCount_;
      // The card answers on the line's schedule, not on this thread's.
      EndFrame(frameEndUs_);
    }
    if (t >= nextTickUs) {
      nextTickUs = t + 20'000;
      const LineSettings s = ReadSettings();
      std::vector<Outgoing> out;
      for (SimCard& c : cards_) {
        c.OnTick((t - startUs_) / 1000, s, out);
        Queue(out, t, s);
      }
    }
    Deliver(t);
    if (pullRequested_ && !cablePulled_) {
      cablePulled_ = true;
      CloseMaster();
      pending_.clear();
    }
    // The bus's own work took long.
    if (const uint64_t done = NowUs(); done > t + kStallUs) {
      ++slowCycles_;
      longestCycleUs_ = std::max(longestCycleUs_, done - t);
    }
  }
}

BusReport BusSimulator::Report() {
  std::lock_guard lock(m_);
  BusReport r;
  r.Slave = slave_;
  r.CablePulled = cablePulled_;
  r.NoiseFrames = noise_;
  r.FramesJoinedInDelivery = joinedInDelivery_;
  r.FrameEndLateUs = endCount_ ? static_cast<double>(endLateSum_) / static_cast<double>(endCount_) : 0;
  r.DeliveryLateUs = deliverCount_ ? static_cast<double>(deliverLateSum_) / static_cast<double>(deliverCount_) : 0;
  r.Stalls = stalls_;
  r.LongestStallMs = static_cast<uint32_t>(longestStallUs_ / 1000);
  r.SlowCycles = slowCycles_;
  r.LongestCycleMs = static_cast<uint32_t>(longestCycleUs_ / 1000);
  r.Faults = faults_;
  for (const SimCard& c : cards_) {
    CardReport cr;
    cr.Config = c.Config();
    cr.InBoot = c.InBoot();
    cr.Version = c.Version();
    cr.Date = c.Date();
    cr.Events = c.Events();
    cr.LinesWritten = c.LinesWritten();
    cr.FlashSegments = c.Memory().Segments();
    cr.Commands = c.Commands();
    cr.Faults = c.ProtocolFaults();
    r.Cards.push_back(std::move(cr));
  }
  return r;
}

}  // namespace velt::sim
