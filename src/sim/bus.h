#pragma once
// The simulated card bus: a pseudo-terminal whose master side the simulator
// owns; the program opens the slave side (or a symlink to it). Bytes are
// paced as the real line carries them (11 bits a character at the speed the
// program has set) unless Fast is set; frames end at a short silence.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/card.h"

namespace velt::sim {

struct BusOptions {
  bool Fast = false;
  std::string Link;  // symlink to the slave; empty for none
  Timing Times;
  // Paced, the bus sleeps between the line's moments and spins only the last
  // 150 us before each. Precise: it does not sleep at all while frames come
  // at the boot loader's settings (until 100 ms after the last), because a
  // sleeping thread can wake milliseconds late on a loaded or virtual
  // machine. Costs one core while a card is written.
  bool Precise = false;
  // A USB adapter's latency timer: the program receives bytes only when it
  // runs out, every AdapterLatencyMs from the start (0: as they come).
  uint32_t AdapterLatencyMs = 0;
  // An adapter whose receiver stays on while it sends: every byte the
  // program sends comes back to it as the line carries it, ahead of the
  // cards' answers.
  bool Echo = false;
};

// When bytes due at DueUs reach the program through an adapter whose timer
// runs out every LatencyMs from StartUs: at the next such moment (DueUs
// itself when it is one, or when LatencyMs is 0).
uint64_t AdapterDeliveryUs(uint64_t DueUs, uint64_t StartUs, uint32_t LatencyMs);

struct CardReport {
  CardConfig Config;
  bool InBoot = false;
  std::string Version, Date;
  char Events = 0;
  int LinesWritten = 0;
  std::vector<Segment> FlashSegments;
  std::map<std::string, int> Commands;
  std::vector<std::string> Faults;
};

struct BusReport {
  std::string Slave;
  bool CablePulled = false;
  int NoiseFrames = 0;              // frames at settings no card listens at
  // Boot frames that reached the bus joined, in one read, to a whole frame
  // before them (a frame and its resend, or a resend and the next line,
  // delivered late together): the number of further frames the bus took
  // apart and handed on as frames of their own. Three frames in one read
  // count 2.
  int FramesJoinedInDelivery = 0;
  // Timing of the simulator itself: how late, on average, it ended frames and
  // delivered answers against the line's schedule (microseconds).
  double FrameEndLateUs = 0, DeliveryLateUs = 0;
  // Times the simulator itself stood still for more than 100 ms, and the
  // longest: a wait on the line that ended that much later than asked, and
  // a cycle whose own work took that long. The line's
  // answers and a card's own timers (its messages about stored events) come
  // that much late then, where a real card would have kept its time.
  int Stalls = 0;
  uint32_t LongestStallMs = 0;
  int SlowCycles = 0;
  uint32_t LongestCycleMs = 0;
  std::vector<std::string> Faults;  // bus-level protocol faults
  std::vector<CardReport> Cards;
  std::string Json() const;
};

class BusSimulator {
 public:
  BusSimulator(BusOptions Options, std::vector<CardConfig> Cards);
  ~BusSimulator();

  // Creates the pty (raw, before anyone opens it), the link, and the thread.
  bool Start(std::string& Error);
  void Stop();
  const std::string& SlavePath() const { return slave_; }
  BusReport Report();
  // Pulls the cable now: the master side is closed.
  void PullCable();

 private:
  struct Pending {
    uint64_t dueUs;
    ByteString bytes;
    LineSettings settings;
  };
  void Run();
  void EndFrame(uint64_t nowUs);
  void TakeFrame(const ByteString& frame, const LineSettings& s, uint64_t nowUs);
  void Queue(std::vector<Outgoing>& out, uint64_t baseUs, const LineSettings& s);
  void Deliver(uint64_t nowUs);
  LineSettings ReadSettings();
  uint64_t CharTimeUs(const LineSettings& s) const;
  void CloseMaster();

  BusOptions opt_;
  std::vector<SimCard> cards_;
  std::mutex m_;
  int master_ = -1;
  int wake_ = -1;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pullRequested_{false};
  bool cablePulled_ = false;
  bool hungUp_ = true;

  ByteString frame_;
  LineSettings frameSettings_;
  uint64_t lineFreeUs_ = 0;
  uint64_t frameEndUs_ = 0;
  std::vector<Pending> pending_;
  int noise_ = 0;
  int joinedInDelivery_ = 0;
  std::vector<std::string> faults_;
  uint64_t startUs_ = 0;
  uint64_t lastBootUs_ = 0;
  uint64_t endLateSum_ = 0, endCount_ = 0, deliverLateSum_ = 0, deliverCount_ = 0;
  int stalls_ = 0, slowCycles_ = 0;
  uint64_t longestStallUs_ = 0, longestCycleUs_ = 0;
};

// Monotonic microseconds.
uint64_t NowUs();

}  // namespace velt::sim
