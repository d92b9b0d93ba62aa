#pragma once
// One simulated card: its application and its boot loader, as the program
// meets them on the bus. Pure logic: the bus hands it whole frames with the
// line settings they came at, and the passing of time; the card answers with
// bytes to send after a delay.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/flash.h"
#include "tools/bytes.h"

namespace velt::sim {

struct LineSettings {
  uint32_t Baud = 0;
  bool TwoStopBits = false;
  bool operator==(const LineSettings&) const = default;
};
inline bool IsAppLine(const LineSettings& s) { return s.Baud == 4800 && !s.TwoStopBits; }
inline bool IsBootLine(const LineSettings& s) { return s.Baud == 57600 && s.TwoStopBits; }

// The shortest frame a card takes at the boot loader's settings: a boot
// request (EE EE, address, key high and low, command). A program line is
// longer (the same head, then the stored record).
inline constexpr size_t kBootRequestSize = 6;

// Whether Bytes hold, from At, a boot request a card takes: the head and a
// command the boot loader knows.
bool BootRequestAt(const ByteString& Bytes, size_t At);
// The length of the program line that starts at At in Bytes, read from its
// own record (the data count, descrambled with the key in front of it), when
// the whole line is there and its record checks out (count and checksum); 0
// otherwise.
size_t ProgramLineAt(const ByteString& Bytes, size_t At);

struct Faults {
  bool Silent = false;               // answers nothing at all
  std::set<uint8_t> NoAnswer;        // boot commands it ignores (0x00, 0x01, 0x12, 0x10)
  int BootVersion = 9;               // what command 00 reports
  bool EraseNever = false;           // command 01 never completes
  int DropAckOnce = 0;               // the k-th program line (from 1): no ack the first time
  int DropAckAlways = 0;             // the k-th program line: never acknowledged
  bool Garbage = false;              // sends garbage bytes now and then
  bool HighAddress = false;          // application answers carry an address byte above 15
  bool Chatty = false;               // card messages every second, acknowledged or not
  int PullCableAfter = 0;            // the bus dies after the k-th program line
  int DelayAck = 0;                  // the k-th program line: acknowledged DelayAckMs late, not lost;
  uint32_t DelayAckMs = 1100;        //   a copy that comes meanwhile is answered AckGapMs after it
  int DoubleAck = 0;                 // the k-th program line: every copy acknowledged twice, AckGapMs apart
  uint32_t AckGapMs = 3;
  bool StaleVersion = false;         // the application reports its first version whatever is written
};

struct CardConfig {
  int Address = 0;
  std::string Type = "ti";         // "ti" ours; "v", "s", "r" other types
  std::string Version = "101";     // three digits
  std::string Date = "12052009";   // eight characters
  char Events = 0;                 // 0, 'd' or 'e': stored events
  bool StartInBoot = false;        // no firmware: the boot loader runs
  Faults Fault;
};

struct Timing {
  uint32_t AnswerDelayMs = 2;
  uint32_t EraseMs = 50;
  uint32_t WriteMsPerLine = 0;
  uint32_t MessagePeriodMs = 3000;
};

struct Outgoing {
  ByteString Bytes;
  uint32_t DelayMs = 0;  // after the frame that caused it, or after now
};

// The documented place of the identity block in our firmware.
inline constexpr uint32_t kIdentityAddress = 0x000100;
inline constexpr char kIdentityMagic[] = "VELTFW";

class SimCard {
 public:
  SimCard(CardConfig Config, Timing Times);

  // A whole frame heard at the given settings (already known to be settings
  // some card listens at).
  void OnAppFrame(const ByteString& Frame, uint64_t NowMs, std::vector<Outgoing>& Out);
  void OnBootFrame(const ByteString& Frame, uint64_t NowMs, std::vector<Outgoing>& Out);
  // Time passes; Line is what the program's port is set to now.
  void OnTick(uint64_t NowMs, const LineSettings& Line, std::vector<Outgoing>& Out);

  bool InBoot() const { return boot_; }
  bool CablePullDue() const { return pullCable_; }
  const CardConfig& Config() const { return cfg_; }
  const Flash& Memory() const { return flash_; }
  const std::map<std::string, int>& Commands() const { return commands_; }
  const std::vector<std::string>& ProtocolFaults() const { return faults_; }
  const std::string& Version() const { return version_; }
  const std::string& Date() const { return date_; }
  char Events() const { return events_; }
  int LinesWritten() const { return linesWritten_; }

 private:
  void Answer(std::vector<Outgoing>& Out, const ByteString& Body, uint32_t ExtraMs = 0);
  void BootReply(std::vector<Outgoing>& Out, uint16_t Key, const ByteString& Codes, uint32_t DelayMs);
  void StartApplication(uint64_t NowMs);
  void ProgramLine(const ByteString& Frame, uint64_t NowMs, std::vector<Outgoing>& Out);
  void Fault(const std::string& What);

  CardConfig cfg_;
  Timing times_;
  bool boot_;
  std::string version_, date_;
  char events_;
  bool messageAcked_ = false;
  uint64_t nextMessage_ = 0;
  uint64_t nextGarbage_ = 0;
  uint64_t busyUntil_ = 0;
  uint64_t lateAckAt_ = 0;  // when the late acknowledgement of the DelayAck line goes out
  bool erased_ = false;
  bool invited_ = false;
  // It holds an application to start: not when it came without firmware,
  // from its memory's clearing until the last line of an image is written.
  bool firmware_;
  bool pullCable_ = false;
  int linesWritten_ = 0;
  std::map<std::string, int> seenLines_;  // line bytes -> its number (from 1)
  std::set<int> droppedOnce_;
  Flash flash_;
  std::map<std::string, int> commands_;
  std::vector<std::string> faults_;
  uint32_t rng_;
};

}  // namespace velt::sim
