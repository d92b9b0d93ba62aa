#include "sim/card.h"

#include <cstring>

#include "firmware/record_layout.h"
#include "tools/codecs.h"
#include "tools/scrambler.h"

namespace velt::sim {

namespace {
// Where char is signed, a byte such as 0xEE would otherwise compare as a negative number.
uint8_t U8(char c) { return static_cast<uint8_t>(c); }

constexpr size_t kHeadSize = 3;  // EE EE, address
constexpr size_t kKeyedHeadSize = kHeadSize + 2;  // ... and the key, high byte first

// The size test covers the key too, so KeyAt may follow without a check of its own.
bool IsBootHead(const ByteString& Bytes, size_t At) {
  return Bytes.size() >= At + kKeyedHeadSize && U8(Bytes[At]) == 0xEE && U8(Bytes[At + 1]) == 0xEE;
}

// High byte first: key bytes 12 34 give 0x1234.
uint16_t KeyAt(const ByteString& Bytes, size_t At) {
  return static_cast<uint16_t>((U8(Bytes[At + 3]) << 8) | U8(Bytes[At + 4]));
}

bool IsBootCommand(uint8_t Code) { return Code == 0x00 || Code == 0x01 || Code == 0x12 || Code == 0x10; }

uint8_t BootCommandOf(const ByteString& Bytes, size_t At) {
  ByteString command;
  DescrambleStr(Bytes.substr(At + kKeyedHeadSize, 1), command, 1, KeyAt(Bytes, At));
  return U8(command[0]);
}
}  // namespace

bool BootRequestAt(const ByteString& Bytes, size_t At) {
  // The size is tested before BootCommandOf, which reads the sixth byte.
  return IsBootHead(Bytes, At) && Bytes.size() >= At + kBootRequestSize && IsBootCommand(BootCommandOf(Bytes, At));
}

size_t ProgramLineAt(const ByteString& Bytes, size_t At) {
  if (!IsBootHead(Bytes, At) || Bytes.size() < At + kKeyedHeadSize + kRecordOverhead) return 0;
  const uint16_t seed = KeyAt(Bytes, At);
  // The scrambler runs on from the front, so the record's first bytes
  // descramble alone as they do in the whole line.
  const ByteString head = DescrambleRecord(Bytes.substr(At + kKeyedHeadSize, 3), seed);
  const size_t length = kKeyedHeadSize + U8(head[2]) + kRecordOverhead;
  if (Bytes.size() < At + length) return 0;
  PlainRecord rec;
  std::string why;
  const ByteString stored = Bytes.substr(At + kKeyedHeadSize, length - kKeyedHeadSize);
  return DecodeRecord(DescrambleRecord(stored, seed), rec, why) ? length : 0;
}

SimCard::SimCard(CardConfig Config, Timing Times)
    : cfg_(std::move(Config)),
      times_(Times),
      boot_(cfg_.StartInBoot),
      firmware_(!cfg_.StartInBoot),
      version_(cfg_.Version),
      date_(cfg_.Date),
      events_(cfg_.Events),
      rng_(0x9E3779B9u ^ static_cast<uint32_t>(cfg_.Address)) {
  nextMessage_ = times_.MessagePeriodMs / 2 + static_cast<uint64_t>(cfg_.Address) * 97;
  nextGarbage_ = 700;
}

void SimCard::Fault(const std::string& What) { faults_.push_back(What); }

void SimCard::Answer(std::vector<Outgoing>& Out, const ByteString& Body, uint32_t ExtraMs) {
  if (cfg_.Fault.Silent) return;
  Out.push_back({Body, times_.AnswerDelayMs + ExtraMs});
}

void SimCard::OnAppFrame(const ByteString& Frame, uint64_t NowMs, std::vector<Outgoing>& Out) {
  // A frame may carry an acknowledgement and a poll back to back: read it as
  // a run of commands, each an address byte and "!" or three letters.
  const char addrByte = static_cast<char>(cfg_.Address);
  const char answerAddr = static_cast<char>(cfg_.Fault.HighAddress ? cfg_.Address + 16 : cfg_.Address);
  // For card 3, the bytes 03 '!' 03 'R' 'N' 'G' are an acknowledgement at 0, then a poll at 2.
  for (size_t i = 0; i < Frame.size();) {
    if (U8(Frame[i]) > 15 || i + 1 >= Frame.size()) {
      ++i;
      continue;
    }
    const bool mine = Frame[i] == addrByte;
    if (Frame[i + 1] == '!') {
      if (mine) {
        ++commands_["ack"];
        messageAcked_ = true;
      }
      i += 2;
      continue;
    }
    if (i + 3 >= Frame.size()) {
      ++i;
      continue;
    }
    const std::string cmd = Frame.substr(i + 1, 3);
    if (cmd != "RNG" && cmd != "VRZ" && cmd != "ISE" && cmd != "CLS") {
      // Step one byte, not four, so that a command starting inside these bytes is still found.
      ++i;
      continue;
    }
    i += 4;
    if (!mine) continue;
    ++commands_[cmd];
    if (boot_) {
      // The boot loader listens at the application settings only for ISE.
      if (cmd == "ISE") Answer(Out, ByteString(1, answerAddr) + "ise");
      continue;
    }
    if (cmd == "RNG") {
      // Only "ti" goes without a dash: version 101 is reported as "ti101", but as "v-101" for type
      // "v".
      const std::string type = cfg_.Type == "ti" ? "ti" : cfg_.Type + "-";
      Answer(Out, ByteString(1, answerAddr) + type + version_);
    } else if (cmd == "VRZ") {
      Answer(Out, ByteString(1, answerAddr) + "wd" + version_ + date_ + "\r");
    } else if (cmd == "ISE") {
      Answer(Out, ByteString(1, answerAddr) + "ise");
      boot_ = true;
      // A new session needs its own erase and invitation, and its program lines are numbered from
      // 1 again.
      erased_ = invited_ = false;
      seenLines_.clear();
    } else if (cmd == "CLS") {
      events_ = 0;
      Answer(Out, ByteString(1, answerAddr) + "+cc");
    }
  }
  (void)NowMs;
}

// Head and address go out plain; only Codes are scrambled. The caller picks the key: the updated
// one for a request, the line's own for a program line.
void SimCard::BootReply(std::vector<Outgoing>& Out, uint16_t Key, const ByteString& Codes, uint32_t DelayMs) {
  if (cfg_.Fault.Silent) return;
  ByteString scrambled;
  ScrambleStr(Codes, scrambled, 1, Key);
  Out.push_back({ByteString("\xEE\xEE", 2) + static_cast<char>(cfg_.Address) + scrambled,
                 times_.AnswerDelayMs + DelayMs});
}

void SimCard::OnBootFrame(const ByteString& Frame, uint64_t NowMs, std::vector<Outgoing>& Out) {
  if (Frame.size() < kBootRequestSize || U8(Frame[0]) != 0xEE || U8(Frame[1]) != 0xEE) return;
  if (U8(Frame[2]) != cfg_.Address) return;
  if (!boot_) return;  // the application does not listen at these settings
  if (NowMs < busyUntil_) {
    Fault("frame while erasing");
    return;
  }
  if (Frame.size() > kBootRequestSize) {
    ProgramLine(Frame, NowMs, Out);
    return;
  }
  const uint8_t code = BootCommandOf(Frame, 0);
  const uint16_t k1 = UpdateKey(KeyAt(Frame, 0), U8(Frame[5]));
  const std::string name = ByteToHex(code);
  ++commands_[name];
  if (cfg_.Fault.NoAnswer.count(code)) return;
  if (!IsBootCommand(code)) {
    Fault("unknown boot command " + name);
    return;
  }
  switch (code) {
    case 0x00: {
      ByteString reply(1, static_cast<char>(cfg_.Fault.BootVersion));
      reply += ByteString("\x01\x02\x03\x04\x05", 5);
      BootReply(Out, k1, reply, 0);
      break;
    }
    case 0x01:
      flash_.Erase();
      erased_ = true;
      firmware_ = false;
      invited_ = false;
      seenLines_.clear();
      if (cfg_.Fault.EraseNever) {
        busyUntil_ = UINT64_MAX;
        break;
      }
      busyUntil_ = NowMs + times_.EraseMs;
      BootReply(Out, k1, "\x02", times_.EraseMs);
      break;
    case 0x12:
      if (!erased_) {
        Fault("invitation before the memory was cleared");
        return;
      }
      invited_ = true;
      BootReply(Out, k1, "\x12", 0);
      break;
    case 0x10:
      // Without an application to start the boot loader stays.
      BootReply(Out, k1, "\x10", 0);
      if (firmware_) StartApplication(NowMs);
      break;
  }
}

void SimCard::ProgramLine(const ByteString& Frame, uint64_t NowMs, std::vector<Outgoing>& Out) {
  ++commands_["line"];
  if (!invited_) {
    Fault("program line without invitation");
    return;
  }
  const uint16_t seed = KeyAt(Frame, 0);
  const ByteString stored = Frame.substr(kKeyedHeadSize);
  PlainRecord rec;
  std::string why;
  if (!DecodeRecord(DescrambleRecord(stored, seed), rec, why)) {
    // The frame as it came, for telling a damaged line from frames joined.
    Fault("program line refused: " + why + " (" + std::to_string(Frame.size()) + " bytes: " + HexDump(Frame) + ")");
    return;
  }
  auto [it, fresh] = seenLines_.emplace(Frame, static_cast<int>(seenLines_.size()) + 1);
  const int number = it->second;
  if (!flash_.Write(rec.Address, rec.Data.data(), rec.Data.size()))
    Fault("program line " + std::to_string(number) + " overwrote other data");
  if (fresh) ++linesWritten_;
  if (rec.Type == kRecordTypeLast) firmware_ = true;
  if (cfg_.Fault.PullCableAfter == number) pullCable_ = true;
  if (cfg_.Fault.DropAckAlways == number) return;
  if (cfg_.Fault.DropAckOnce == number && droppedOnce_.insert(number).second) return;
  const char code = rec.Type == kRecordTypeLast ? '\x01' : '\x12';
  uint32_t delay = times_.WriteMsPerLine;
  if (cfg_.Fault.DelayAck == number) {
    // Busy with the line: the first copy is answered late, and a copy that
    // comes before that answer is answered just after it.
    if (fresh) lateAckAt_ = NowMs + cfg_.Fault.DelayAckMs;
    if (NowMs < lateAckAt_) delay += static_cast<uint32_t>(lateAckAt_ - NowMs) + (fresh ? 0 : cfg_.Fault.AckGapMs);
  }
  BootReply(Out, seed, ByteString(1, code), delay);
  if (cfg_.Fault.DoubleAck == number) BootReply(Out, seed, ByteString(1, code), delay + cfg_.Fault.AckGapMs);
}

void SimCard::StartApplication(uint64_t NowMs) {
  boot_ = false;
  erased_ = invited_ = false;
  // Events still stored are announced again after a restart, even if they were acknowledged
  // before.
  messageAcked_ = false;
  nextMessage_ = NowMs + times_.MessagePeriodMs;
  // Six bytes of magic, three of version, eight of date. If the block cannot be read or the magic
  // differs, the card keeps reporting its previous version.
  uint8_t ident[6 + 3 + 8];
  if (!cfg_.Fault.StaleVersion && flash_.ReadBack(kIdentityAddress, ident, sizeof ident) &&
      std::memcmp(ident, kIdentityMagic, 6) == 0) {
    version_.assign(reinterpret_cast<char*>(ident) + 6, 3);
    date_.assign(reinterpret_cast<char*>(ident) + 9, 8);
  }
}

void SimCard::OnTick(uint64_t NowMs, const LineSettings& Line, std::vector<Outgoing>& Out) {
  if (cfg_.Fault.Silent) return;
  if (cfg_.Fault.Garbage && NowMs >= nextGarbage_) {
    nextGarbage_ = NowMs + 700;
    ByteString junk;
    // 3 to 8 bytes, each 0x80 or above, so none can pass for a card address. The seed depends only
    // on the address, which makes the sequence repeatable.
    const int n = 3 + static_cast<int>(rng_ % 6);
    for (int i = 0; i < n; ++i) {
      rng_ = rng_ * 1664525u + 1013904223u;
      junk.push_back(static_cast<char>(0x80 | (rng_ >> 25)));
    }
    Out.push_back({junk, 0});
  }
  // nextMessage_ stands still meanwhile, so an overdue message goes out on the first tick after
  // the port is back at the application's settings.
  if (boot_ || !IsAppLine(Line)) return;
  const bool chatty = cfg_.Fault.Chatty;
  // Stored events are repeated every period until acknowledged; a chatty card ignores that and
  // sends 'a' when it has none.
  if ((events_ && !messageAcked_) || chatty) {
    if (NowMs >= nextMessage_) {
      nextMessage_ = NowMs + (chatty ? 1000 : times_.MessagePeriodMs);
      Out.push_back({ByteString(1, static_cast<char>(cfg_.Address)) + (events_ ? events_ : 'a'), 0});
    }
  }
}

}  // namespace velt::sim
