#pragma once
// The engine in virtual time: a clock that only moves when the engine
// pauses, and a port whose far end is a set of simulated cards answering in
// that same time. Everything runs on the test's thread.
#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "serial/comm_port.h"
#include "sim/card.h"
#include "tools/tick_clock.h"

namespace velt::testing {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t Start = 1'000'000) : now_(Start) {}
  uint32_t Ticks() override {
    if (OnRead && passing_ == 0) OnRead();
    return now_;
  }
  void Sleep(uint32_t Ms) override {
    // Time passes a millisecond at a time, so that answers arrive when due.
    ++passing_;
    for (uint32_t i = 0; i < Ms; ++i) {
      ++now_;
      if (OnAdvance) OnAdvance();
    }
    --passing_;
  }
  // The worker's sleep between two cycles (the other pauses use Sleep).
  void SleepOrWake(uint32_t Ms, WakeSignal&) override {
    if (OnCycleSleep) OnCycleSleep(Ms);
    Sleep(Ms);
  }
  std::function<void()> OnAdvance;
  std::function<void(uint32_t Ms)> OnCycleSleep;
  // A read of the clock while no time is passing (the engine's reads, not
  // those of the bus while Sleep moves on); it may Sleep, and the read then
  // gives the later time, as when the reading thread is put aside first.
  std::function<void()> OnRead;

 private:
  uint32_t now_;
  int passing_ = 0;
};

// A call of the port's Open or Close, at its virtual time, and the device
// the port was set to then.
struct PortAction {
  enum Kind { Open, Close };
  uint32_t At;
  Kind What;
  std::string Device;
};

struct SentFrame {
  uint32_t At;
  uint32_t Baud;
  bool TwoStop;
  std::string Bytes;
};

// Everything that makes a character on the wire: a receiver set otherwise
// reads garbage. (A pseudo-terminal cannot show parity, so this is checked
// here.)
struct WireLine {
  TBaudRate Baud;
  TParity Parity;
  TDatabits Data;
  TStopbits Stop;
  bool operator==(const WireLine&) const = default;
};
// What the cards' applications and their boot loaders listen at.
inline constexpr WireLine kAppLine{cbr4800, paEven, da8, sb1_0};
inline constexpr WireLine kBootLine{cbr57600, paNone, da8, sb2_0};

class VirtualBusPort final : public CommPort {
 public:
  VirtualBusPort(VirtualClock& Clk, std::vector<sim::CardConfig> Cards, sim::Timing Times = {1, 50, 0, 3000})
      : clk_(Clk) {
    for (auto& c : Cards) cards_.emplace_back(c, Times);
    Clk.OnAdvance = [this] { Advance(); };
  }
  void SetDeviceName(const std::string& Name) override { DeviceName = Name; }
  bool Open() override {
    // An open port is closed first, as part of the opening itself.
    Shut();
    open_ = OpenWorks && !CablePulled && !DeviceRemoved;
    OpensAndCloses.push_back({clk_.Ticks(), PortAction::Open, DeviceName});
    return open_;
  }
  void Close() override {
    Shut();
    OpensAndCloses.push_back({clk_.Ticks(), PortAction::Close, DeviceName});
  }
  bool IsOpen() const override { return open_; }
  bool DeviceGone() const override { return DeviceRemoved; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Count < 1) return -2;
    if (!open_ || CablePulled || DeviceRemoved) return -1;
    const std::string frame(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
    const sim::LineSettings s = Settings();
    const WireLine line = Line();
    Sent.push_back({clk_.Ticks(), s.Baud, s.TwoStopBits, frame});
    // Back through the adapter before any card can answer.
    if (Echo) {
      const size_t back = EchoCut ? std::min(EchoCut(frame), frame.size()) : frame.size();
      if (back > 0) pending_.push_back({clk_.Ticks(), frame.substr(0, back), line});
    }
    std::vector<sim::Outgoing> out;
    const uint32_t late = ReplyLateMs ? ReplyLateMs(frame) : 0;
    if (LostOnTheWire && LostOnTheWire(frame)) return Count;
    for (size_t i = 0; i < cards_.size(); ++i) {
      auto& c = cards_[i];
      if (Unplugged.count(i)) continue;
      // Heard only at exactly the settings a card listens at.
      if (line == kAppLine) c.OnAppFrame(frame, clk_.Ticks(), out);
      else if (line == kBootLine) c.OnBootFrame(frame, clk_.Ticks(), out);
      for (auto& o : out) pending_.push_back({clk_.Ticks() + o.DelayMs + late, o.Bytes, line});
      out.clear();
      if (c.CablePullDue()) CablePulled = true;
    }
    return Count;
  }
  int32_t Read(void* Buffer, int32_t Count) override {
    if (Count < 1) return -1;
    const size_t n = std::min<size_t>(static_cast<size_t>(Count), rx_.size());
    std::copy_n(rx_.begin(), n, static_cast<char*>(Buffer));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(n));
    return static_cast<int32_t>(n);
  }
  TBaudRate BaudRate() const override { return baud_; }
  TParity Parity() const override { return parity_; }
  TStopbits Stopbits() const override { return stop_; }
  void SetLine(const LineSettings& v) override {
    baud_ = v.Baud;
    parity_ = v.Parity;
    stop_ = v.Stopbits;
    DataBits = v.Databits;
  }
  void SetBaudRate(TBaudRate v) { baud_ = v; }
  void SetParity(TParity v) { parity_ = v; }
  void SetStopbits(TStopbits v) { stop_ = v; }

  // Bytes that arrive from outside the cards (noise, a foreign device).
  void Inject(const std::string& Bytes) { pending_.push_back({clk_.Ticks(), Bytes, Line()}); }

  sim::LineSettings Settings() const { return {BaudValue(baud_), stop_ == sb2_0}; }
  WireLine Line() const { return {baud_, parity_, DataBits, stop_}; }
  // The port's data bits (8, as stored).
  TDatabits DataBits = da8;
  // Cards taken off the bus (by index): they hear and send nothing.
  std::set<size_t> Unplugged;
  sim::SimCard& Card(size_t i) { return cards_[i]; }
  std::vector<SentFrame> Sent;
  // Every Open and Close called, in order (whether the port was open or not).
  std::vector<PortAction> OpensAndCloses;
  // The device named by the last SetDeviceName.
  std::string DeviceName;
  bool OpenWorks = true;
  // How much later than the card sends it the answer to Frame arrives (a
  // busy machine delivering it late); none when empty.
  std::function<uint32_t(const std::string& Frame)> ReplyLateMs;
  // Frame is sent but no card hears it (a disturbed line); none when empty.
  std::function<bool(const std::string& Frame)> LostOnTheWire;
  bool Echo = false;        // the adapter hands back every byte sent
  // How many of Frame's bytes an echoing adapter hands back: the rest never
  // comes (the port closed while it was on its way); all when empty.
  std::function<size_t(const std::string& Frame)> EchoCut;
  bool CablePulled = false;  // the bus cut off the adapter: nothing goes through, nothing opens
  // The adapter itself pulled out: as above, and the port says its device
  // has gone.
  bool DeviceRemoved = false;

 private:
  struct Pending {
    uint32_t due;
    std::string bytes;
    WireLine settings;
  };
  void Shut() {
    open_ = false;
    rx_.clear();
  }
  void Advance() {
    const uint32_t now = clk_.Ticks();
    if (now % 20 == 0) {
      std::vector<sim::Outgoing> out;
      // A card speaks at its own settings; the port reads it only when set
      // the same (cards tell the port's settings only by the two families).
      const bool cardLine = Line() == kAppLine || Line() == kBootLine;
      for (size_t i = 0; i < cards_.size(); ++i) {
        if (Unplugged.count(i)) continue;
        cards_[i].OnTick(now, cardLine ? Settings() : sim::LineSettings{}, out);
        for (auto& o : out) pending_.push_back({now + o.DelayMs, o.Bytes, Line()});
        out.clear();
      }
    }
    bool arrived = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (static_cast<int32_t>(now - it->due) < 0) {
        ++it;
        continue;
      }
      // Sent at other settings than the port has now: garbage, lost.
      if (open_ && !CablePulled && !DeviceRemoved && it->settings == Line()) {
        rx_.insert(rx_.end(), it->bytes.begin(), it->bytes.end());
        arrived = true;
      }
      it = pending_.erase(it);
    }
    if (arrived && RxCharHandler) RxCharHandler(static_cast<int32_t>(rx_.size()));
  }

  VirtualClock& clk_;
  std::vector<sim::SimCard> cards_;
  std::deque<Pending> pending_;
  std::deque<char> rx_;
  bool open_ = false;
  TBaudRate baud_ = cbr57600;
  TParity parity_ = paNone;
  TStopbits stop_ = sb1_0;
};

}  // namespace velt::testing
