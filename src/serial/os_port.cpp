// The parts of the serial port's system side that are the same on every
// operating system.
#include "serial/os_port.h"

#include <chrono>

#include "serial/os_port_slow_exit.h"

namespace velt {

namespace {
std::atomic<int> gSlowWaitExitMs{0};
}

void SlowWaitExitForTests(int Ms) { gSlowWaitExitMs = Ms; }
int SlowWaitExitMs() { return gSlowWaitExitMs.load(); }

std::string DescribeOpenFailure(OpenFailure Why, const std::string& Device, const std::string& Detail) {
  switch (Why) {
    case OpenFailure::None:
      return "";
    case OpenFailure::NoDevice:
      return Device + ": no such device";
    case OpenFailure::Permission:
      // Detail names the device's group and mode where the system tells them.
      if (Detail.rfind("group ", 0) == 0) {
        const std::string group = Detail.substr(6, Detail.find(',') - 6);
        return Device + ": permission denied (the device has " + Detail + "; the user must be in the group " +
               group + ")";
      }
      return Device + ": permission denied (the user must be in the dialout group)";
    case OpenFailure::Busy:
      if (Detail.rfind("held by ", 0) == 0) return Device + ": port busy: " + Detail;
      return Device + ": port busy (another program holds it)";
    case OpenFailure::NotASerialPort:
      return Device + ": not a serial port";
    case OpenFailure::Other:
      break;
  }
  return Device + ": cannot be opened (" + Detail + ")";
}

uint32_t ModemLineEvents(uint32_t Before, uint32_t Now) {
  const uint32_t changed = Before ^ Now;
  uint32_t events = 0;
  if (changed & kMsCtsOn) events |= kEvCts;
  if (changed & kMsDsrOn) events |= kEvDsr;
  if (changed & kMsRlsdOn) events |= kEvRlsd;
  if ((changed & kMsRingOn) && !(Now & kMsRingOn)) events |= kEvRing;
  return events;
}

PortDevice::PortDevice(NativePtr Os) : os_(std::move(Os)) {}

PortDevice::~PortDevice() { Close(); }

PortDevice::InUse::InUse(PortDevice& Dev) : dev_(Dev) {
  std::lock_guard lock(dev_.m_);
  counted_ = !dev_.closed_;
  if (counted_) ++dev_.users_;
}

PortDevice::InUse::~InUse() {
  if (!counted_) return;
  std::lock_guard lock(dev_.m_);
  if (--dev_.users_ == 0) dev_.idle_.notify_all();
}

void PortDevice::Close() {
  std::unique_lock lock(m_);
  if (closed_) return;
  closed_ = true;
  WakeWaits();
  // A thread still inside a wait on the device holds it open (on Linux its
  // lock too; on Windows its cancelled transfer): the device is given back
  // only once every wait has left it, or the next opening finds it busy.
  idle_.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), [&] { return users_ == 0; });
  Release();
}

int PortDevice::Write(const uint8_t* Buf, int Count) {
  InUse use(*this);
  return use ? WriteOs(Buf, Count) : -1;
}

int PortDevice::Read(uint8_t* Buf, int Count, int GapMs) {
  InUse use(*this);
  return use ? ReadOs(Buf, Count, GapMs) : 0;
}

PortDevice::Wait PortDevice::WaitEvent(const EventSignal& Stop, EventSignal& Rearm, uint32_t Monitored, int Known,
                                       uint32_t& Mask) {
  InUse use(*this);
  return use ? WaitEventOs(Stop, Rearm, Monitored, Known, Mask) : Wait::Stop;
}

bool PortDevice::IsClosed() {
  std::lock_guard lock(m_);
  return closed_;
}

int WriteTimeoutMs(int Count, uint32_t Baud) {
  if (Baud == 0) Baud = 110;
  const uint64_t bitsMs = static_cast<uint64_t>(Count > 0 ? Count : 0) * 12u * 1000u;
  return static_cast<int>((bitsMs + Baud - 1) / Baud) + kWriteMarginMs;
}

}  // namespace velt
