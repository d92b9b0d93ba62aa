// Random buses in virtual time: cards of ours and of other types at random
// addresses, each with random faults, noise on the line (some of it looking
// like the protocol: card messages, short bursts, copies of replies with a
// wrong key), random answers to the events question, a worker that now and
// then loses time between a step change and the step's next action;
// sometimes a search first. After every process:
//  - a card reported updated (Status 35 or 36) was ticked, its flash holds
//    the image byte for byte and it has left its boot loader (unless it does
//    not answer the reset);
//  - a ticked card of ours ends as the fault table below says: updated when
//    none of its faults fails a card, failed when one of them must; a search
//    finds and ticks every card of ours that answers it;
//  - no boot frame, "ISE" or "CLS" goes to an address that is not ticked,
//    nor to a card of another type; the search takes no card of another
//    type for ours, and none is ever ticked;
//  - a card's stored events go only after a Yes to the events question in
//    the same process, and nothing goes to the cards after a No;
//  - the process ends, unless a chatty card or card messages in the noise
//    keep the bus busy;
//  - noise is never taken for the adapter handing back what was sent (this
//    adapter does not).
// VELT_RANDOM_SEED sets the seed, VELT_RANDOM_RUNS the number of buses,
// VELT_RANDOM_ONLY runs a single bus of the seed (as a failure names it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "engine/engine_fixture.h"
#include "tools/codecs.h"
#include "tools/scrambler.h"

using namespace velt;
using namespace velt::testing;

namespace {

// A quiet-bus wait ends after this long without a card message.
constexpr uint32_t kQuietMs = 5000;

uint32_t EnvNumber(const char* Name, uint32_t Default) {
  const char* v = std::getenv(Name);
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : Default;
}

// The generator's own draws, the same with every standard library.
struct Dice {
  explicit Dice(uint32_t Seed, uint32_t Run) {
    std::seed_seq s{Seed, Run};
    g.seed(s);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(g() % n); }
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
  std::mt19937 g;
};

ByteString Bytes(std::initializer_list<uint8_t> b) { return ByteString(b.begin(), b.end()); }

// A boot reply: EE EE, the address, the codes scrambled from Key.
ByteString BootReply(int Addr, const ByteString& Codes, uint16_t Key) {
  ByteString scrambled;
  ScrambleStr(Codes, scrambled, 1, Key);
  return Bytes({0xEE, 0xEE, static_cast<uint8_t>(Addr)}) + scrambled;
}

// The line numbers k (from 1) of the small image of Lines lines whose
// acknowledgement, alone in the buffer, passes for that of line k + 1 (a
// reply-long buffer is compared loosely).
const std::vector<int>& AcksPassingForTheNext(int Lines) {
  static std::map<int, std::vector<int>> known;
  auto it = known.find(Lines);
  if (it != known.end()) return it->second;
  const SmallImage img = MakeSmallImage(Lines);
  const int n = static_cast<int>(img.Lines.size());
  auto ack = [&](int i) {
    const char code = i == n - 1 ? '\x01' : '\x12';
    return BootReply(0, ByteString(1, code), img.Lines[static_cast<size_t>(i)].Seed);
  };
  std::vector<int> ks;
  for (int i = 0; i + 1 < n; ++i) {
    const ByteString stale = ack(i);
    if (FindInBuffer(ack(i + 1), reinterpret_cast<const uint8_t*>(stale.data()), 4)) ks.push_back(i + 1);
  }
  return known.emplace(Lines, ks).first->second;
}

// What a fault of a ticked card of ours does to its update, by the engine's
// limits (identification 5 s; boot version, invitation and each line 10 s
// with a resend every 1 s; clearing 120 s; reset 10 s, and then the update
// goes on). A card with none of the faults that fail it ends updated.
struct FaultRule {
  const char* what;
  bool fails;
  bool (*has)(const sim::CardConfig&, int lines);
};
const FaultRule kFaultTable[] = {
    {"silent: no \"ise\" within 5 s", true, [](const sim::CardConfig& c, int) { return c.Fault.Silent; }},
    {"boot loader version not 9 (its top bit ignored)", true,
     [](const sim::CardConfig& c, int) { return (c.Fault.BootVersion & 0x7F) != 9; }},
    {"no answer to the version question within 10 s", true,
     [](const sim::CardConfig& c, int) { return c.Fault.NoAnswer.count(0x00) > 0; }},
    {"memory not cleared within 120 s", true,
     [](const sim::CardConfig& c, int) { return c.Fault.EraseNever || c.Fault.NoAnswer.count(0x01) > 0; }},
    {"no answer to the invitation within 10 s", true,
     [](const sim::CardConfig& c, int) { return c.Fault.NoAnswer.count(0x12) > 0; }},
    {"a line never acknowledged (10 s)", true,
     [](const sim::CardConfig& c, int n) { return c.Fault.DropAckAlways >= 1 && c.Fault.DropAckAlways <= n; }},
    {"pulls the cable after a line: the bus is dead for it and every card after it", true,
     [](const sim::CardConfig& c, int n) { return c.Fault.PullCableAfter >= 1 && c.Fault.PullCableAfter <= n; }},
    // Faults that leave the card updated all the same.
    {"no answer to the reset: after 10 s the update goes on (the card stays in its boot loader)", false,
     [](const sim::CardConfig& c, int) { return c.Fault.NoAnswer.count(0x10) > 0; }},
    {"starts in its boot loader, which answers ISE", false,
     [](const sim::CardConfig& c, int) { return c.StartInBoot; }},
    {"a line's acknowledgement dropped once: the line goes again after 1 s", false,
     [](const sim::CardConfig& c, int) { return c.Fault.DropAckOnce > 0; }},
    {"a line acknowledged late (at most 2 s) counts", false,
     [](const sim::CardConfig& c, int) { return c.Fault.DelayAck > 0; }},
    {"a line acknowledged twice: the second copy answers nothing", false,
     [](const sim::CardConfig& c, int) { return c.Fault.DoubleAck > 0; }},
    {"garbage: bytes with the top bit set, never an address or a letter", false,
     [](const sim::CardConfig& c, int) { return c.Fault.Garbage; }},
    {"answers the search with an address above 15 (an update looks for \"ise\" alone)", false,
     [](const sim::CardConfig& c, int) { return c.Fault.HighAddress; }},
    {"events: acknowledged in the quiet-bus waits, removed after a Yes", false,
     [](const sim::CardConfig& c, int) { return c.Events != 0; }},
};
// Besides: a process that does not complete (a No to the events question;
// the run's bound, reached while a chatty card or card messages from no card
// hold a quiet-bus wait) leaves open the cards from the one it stopped at on.
// Noise leaves a card's end open where the test sees it reach the engine as
// something the engine may take for a reply (Runner::Watch).

struct Bus {
  std::vector<sim::CardConfig> cards;
  int lines = 0;
  bool search = false;
  std::set<int> ticked;       // direct selection: the operator's ticks (search: drawn after it)
  int untickPercent = 0;      // search: each card it selected is unticked with this chance
  uint32_t noisePeriod = 0;   // 0: no noise
  int noiseMin = 0, noiseMax = 0;
  bool protocolNoise = false;  // bursts of 1 to 4 bytes and copies of replies with a wrong key too
  uint32_t talkPeriod = 0;     // card messages from no card, every so many ms (0: none)
  int yesPercent = 0;
  int windowLagMs = 0;        // the window takes up to this long to show a state
  int losePercent = 0;        // the worker loses time after a step change with this chance
  int loseMaxMs = 0;          //   up to this long

  bool Ours(const sim::CardConfig& c) const { return c.Type == "ti"; }
  bool TalkHolds() const { return talkPeriod && talkPeriod <= kQuietMs; }
  std::string Describe() const {
    std::ostringstream s;
    s << lines << " lines, " << (search ? "search, then untick " + std::to_string(untickPercent) + "%" : "ticked");
    if (!search) {
      s << " {";
      for (int a : ticked) s << ' ' << a;
      s << " }";
    }
    if (noisePeriod)
      s << ", " << (protocolNoise ? "protocol-like " : "") << "noise " << noiseMin << "-" << noiseMax
        << " bytes every " << noisePeriod << " ms";
    if (talkPeriod) s << ", card messages from no card every " << talkPeriod << " ms";
    s << ", Yes " << yesPercent << "%";
    if (windowLagMs) s << ", window lag up to " << windowLagMs << " ms";
    if (losePercent) s << ", worker loses up to " << loseMaxMs << " ms after " << losePercent << "% of step changes";
    for (const auto& c : cards) {
      const sim::Faults& f = c.Fault;
      s << "\n  card " << c.Address << " type=" << c.Type << " version=" << c.Version;
      if (c.Events) s << " events=" << c.Events;
      if (c.StartInBoot) s << " boot";
      if (f.Silent) s << " silent";
      for (uint8_t n : f.NoAnswer) s << " no-answer=" << std::hex << int(n) << std::dec;
      if (f.BootVersion != 9) s << " boot-version=" << f.BootVersion;
      if (f.EraseNever) s << " erase-never";
      if (f.DropAckOnce) s << " drop-ack-once=" << f.DropAckOnce;
      if (f.DropAckAlways) s << " drop-ack-always=" << f.DropAckAlways;
      if (f.Garbage) s << " garbage";
      if (f.HighAddress) s << " high-address";
      if (f.Chatty) s << " chatty";
      if (f.PullCableAfter) s << " pull-cable-after=" << f.PullCableAfter;
      if (f.DelayAck) s << " delay-ack=" << f.DelayAck << " delay-ack-ms=" << f.DelayAckMs;
      if (f.DoubleAck) s << " double-ack=" << f.DoubleAck;
      if (f.DelayAck || f.DoubleAck) s << " ack-gap-ms=" << f.AckGapMs;
    }
    return s.str();
  }
};

Bus DrawBus(Dice& d) {
  Bus b;
  b.lines = d.Chance(80) ? d.Between(8, 12) : d.Between(1, 7);
  std::vector<int> free(16);
  for (int a = 0; a < 16; ++a) free[static_cast<size_t>(a)] = a;
  auto takeAddress = [&] {
    const size_t i = d.Below(static_cast<uint32_t>(free.size()));
    const int a = free[i];
    free.erase(free.begin() + static_cast<long>(i));
    return a;
  };
  const int ours = d.Between(1, 4), others = d.Between(0, 3);
  for (int i = 0; i < ours + others; ++i) {
    sim::CardConfig c;
    c.Address = takeAddress();
    if (i >= ours) c.Type = std::string(1, "vsr"[d.Below(3)]);
    static const char* const kVersions[] = {"100", "101", "102", "215"};
    c.Version = kVersions[d.Below(4)];
    if (d.Chance(35)) c.Events = d.Chance(50) ? 'd' : 'e';
    c.StartInBoot = i < ours && d.Chance(8);
    sim::Faults& f = c.Fault;
    const int line = d.Between(1, b.lines);
    // Mostly one fault, sometimes none or two; the costly or drastic ones
    // (silent, erase never, chatty, the cable) come on a share of their draws.
    const int count = d.Chance(15) ? 0 : d.Chance(75) ? 1 : 2;
    for (int k = 0; k < count; ++k) {
      switch (d.Below(16)) {
        case 0: f.Silent = d.Chance(50); break;
        case 1: f.NoAnswer.insert(static_cast<uint8_t>("\x00\x01\x12\x10"[d.Below(4)])); break;
        case 2: f.BootVersion = d.Chance(50) ? 8 : 0x89; break;
        case 3: f.EraseNever = d.Chance(40); break;
        case 4: f.DropAckOnce = line; break;
        case 5: f.DropAckAlways = line; break;
        case 6: f.Garbage = true; break;
        case 7: f.HighAddress = true; break;
        case 8: f.Chatty = d.Chance(30); break;
        case 9: f.PullCableAfter = d.Chance(40) ? line : 0; break;
        case 10: case 11:
          f.DelayAck = line;
          f.DelayAckMs = static_cast<uint32_t>(d.Between(500, 2000));
          f.AckGapMs = static_cast<uint32_t>(d.Between(0, 10));
          break;
        case 12: case 13: {
          // A line acknowledged twice, the next one never: when the worker
          // loses time before it sends the next line, the second copy comes
          // in between and must not count for that line. Where the image
          // has lines whose acknowledgement passes for the next one's, one
          // of them is taken.
          if (b.lines < 2) break;
          const auto& passing = AcksPassingForTheNext(b.lines);
          const int k = passing.empty() ? d.Between(1, b.lines - 1)
                                        : passing[d.Below(static_cast<uint32_t>(passing.size()))];
          f.DoubleAck = k;
          f.AckGapMs = static_cast<uint32_t>(d.Between(2, 8));
          f.DropAckAlways = k + 1;
          break;
        }
        default:
          f.DoubleAck = line;
          f.AckGapMs = static_cast<uint32_t>(d.Between(0, 10));
          break;
      }
    }
    b.cards.push_back(c);
  }
  b.search = d.Chance(30);
  b.untickPercent = d.Chance(50) ? 0 : 30;
  for (const auto& c : b.cards)
    if (b.Ours(c) && d.Chance(75)) b.ticked.insert(c.Address);
  if (!free.empty() && d.Chance(10)) b.ticked.insert(takeAddress());  // added by hand, no card there
  if (d.Chance(60)) {
    const bool heavy = d.Chance(30);
    b.noisePeriod = static_cast<uint32_t>(heavy ? d.Between(20, 100) : d.Between(100, 2000));
    b.noiseMin = d.Between(5, 20);
    b.noiseMax = b.noiseMin + d.Between(0, heavy ? 100 : 40);
    b.protocolNoise = d.Chance(50);
  }
  // Card messages from no card: mostly rarer than a quiet bus needs, so
  // that every quiet-bus wait ends (each message restarts it).
  if (d.Chance(15)) b.talkPeriod = static_cast<uint32_t>(d.Chance(20) ? d.Between(1000, 4500) : d.Between(6000, 15000));
  b.yesPercent = d.Chance(25) ? 0 : d.Chance(30) ? 100 : 60;
  if (d.Chance(30)) b.windowLagMs = d.Between(1, 40);
  if (d.Chance(60)) {
    b.losePercent = d.Chance(50) ? 100 : 40;
    b.loseMaxMs = d.Between(2, 12);
  }
  return b;
}

// Bytes that are no lower-case letter: no reader can take a run of them for
// an answer token or a card message.
char NoiseByte(Dice& d) {
  for (;;) {
    const auto c = static_cast<uint8_t>(d.Below(256));
    if (c < 'a' || c > 'z') return static_cast<char>(c);
  }
}

struct Answer {
  uint32_t at;
  bool yes;
};

// One process on the bus, bounded in virtual time; the operator aborts at
// the bound. Records the events question's answers and when each card's
// stored events went.
struct Process {
  bool aborted = false;
  uint8_t abortedIn = 0;  // the step the bound found the engine in
  uint32_t start = 0;
  size_t firstFrame = 0;
  std::vector<Answer> answers;
  // Why the end of a card (by address) is left open: noise reached the
  // engine where a reply is read (open: either way; mayFail: it need not
  // end updated).
  std::map<int, std::set<std::string>> open, mayFail;
  bool searchBlinded = false;  // the buffer filled up in search pass 1 or 2
};

class Runner {
 public:
  Runner(const Bus& B, Dice& D) : bus_(B), d_(D), e_(B.cards, B.lines) {
    e_.host.EventsAnswer = HeadlessHost::Answer::Ask;
    e_.host.AskOperator = [this] {
      const bool yes = d_.Chance(bus_.yesPercent);
      current_->answers.push_back({e_.clock.Ticks(), yes});
      return yes;
    };
    if (B.windowLagMs)
      e_.host.OnState = [this](uint8_t) { e_.clock.Sleep(static_cast<uint32_t>(d_.Between(0, bus_.windowLagMs))); };
    removedAt_.assign(B.cards.size(), 0);
    auto wire = e_.clock.OnAdvance;
    e_.clock.OnAdvance = [this, wire] {
      // What was injected a millisecond ago arrives in this one.
      arriving_.swap(injected_);
      injected_.clear();
      wire();
      arriving_.clear();
      const uint32_t now = e_.clock.Ticks();
      if (bus_.noisePeriod && now >= nextNoise_) {
        nextNoise_ = now + bus_.noisePeriod;
        InjectNoise();
      }
      if (bus_.talkPeriod && now >= nextTalk_) {
        nextTalk_ = now + bus_.talkPeriod;
        Inject({ByteString{static_cast<char>(d_.Below(16)), static_cast<char>('a' + d_.Below(26))}, false, -1});
      }
      for (size_t i = 0; i < bus_.cards.size(); ++i)
        if (bus_.cards[i].Events && !removedAt_[i] && e_.port.Card(i).Events() == 0) removedAt_[i] = now;
      if (current_ && !current_->aborted && now - current_->start > limit_) {
        current_->aborted = true;
        current_->abortedIn = e_.dm.Progress().Step;
        e_.probe.breakProc();
      }
    };
    // Every byte the engine keeps, as it arrives.
    auto engineRx = e_.port.RxCharHandler;
    e_.port.RxCharHandler = [this, engineRx](int32_t Count) {
      const int32_t before = e_.probe.RxLen();
      const bool hadVersion = HoldsVersionReply(before);
      engineRx(Count);
      Watch(before, hadVersion);
    };
    // The worker loses time between a step change and the step's next
    // action: the engine reads the clock when it enters a step (SetStep),
    // and the next time it reads it, time passes first, as when the
    // worker's thread is put aside just then.
    e_.clock.OnRead = [this] {
      if (!current_) return;
      const uint8_t step = e_.dm.Progress().Step;
      if (step != seenStep_) {
        seenStep_ = step;
        sentAtStep_ = e_.port.Sent.size();
        loseMs_ = bus_.losePercent && d_.Chance(bus_.losePercent)
                      ? static_cast<uint32_t>(d_.Between(1, bus_.loseMaxMs))
                      : 0;
        return;
      }
      if (!loseMs_) return;
      const uint32_t ms = loseMs_;
      loseMs_ = 0;
      losing_ = step;
      e_.clock.Sleep(ms);
      losing_ = 0;
    };
  }

  Process Run(bool Search, uint32_t LimitMs) {
    Process p;
    current_ = &p;
    limit_ = LimitMs;
    seenStep_ = 0;
    loseMs_ = 0;
    p.start = e_.clock.Ticks();
    p.firstFrame = e_.port.Sent.size();
    if (Search) {
      e_.Search();
    } else {
      e_.dm.Cards().ClearStatuses();  // as the front ends do before an update
      e_.Update();
    }
    current_ = nullptr;
    return p;
  }

  VirtualEngine& Engine() { return e_; }
  uint32_t RemovedAt(size_t i) const { return removedAt_[i]; }
  int AcksBeforeTheLine() const { return acksBeforeTheLine_; }
  // The one reason a process may go on: it waits for a quiet bus while a
  // card, or the noise, keeps sending card messages.
  bool WaitsForAChattyCard(const Process& p) {
    if (e_.port.CablePulled || (p.abortedIn != 8 && p.abortedIn != 33 && p.abortedIn != 36)) return false;
    if (bus_.TalkHolds()) return true;
    for (size_t i = 0; i < bus_.cards.size(); ++i)
      if (bus_.cards[i].Fault.Chatty && !bus_.cards[i].Fault.Silent && !e_.port.Card(i).InBoot()) return true;
    return false;
  }

 private:
  struct Burst {
    ByteString bytes;
    bool replyCopy;  // a reply of the boot loader with a wrong key
    int addr;        // its address byte (a reply copy)
    WireLine line = kAppLine;
  };
  void Inject(Burst B) {
    B.line = e_.port.Line();
    e_.port.Inject(B.bytes);
    injected_.push_back(std::move(B));
  }
  void InjectNoise() {
    const uint32_t kind = bus_.protocolNoise ? d_.Below(10) : 0;
    const uint8_t step = e_.dm.Progress().Step;
    if (kind >= 7 && step >= kStepBootVersion && step <= kStepReset && e_.port.Line() == kBootLine) {
      // A copy of a reply with a wrong key, while the engine talks to a boot
      // loader (at other settings it would be garbage), mostly from the card
      // in work.
      const int cur = e_.dm.Progress().CurAddr;
      const int addr = d_.Chance(50) && cur >= 0 && cur < 16 ? cur : static_cast<int>(d_.Below(16));
      const auto key = static_cast<uint16_t>(d_.Below(65535));
      static const char kCodes[] = {'\x02', '\x12', '\x01', '\x10'};
      const ByteString codes =
          d_.Chance(25) ? ByteString("\x09\x01\x02\x03\x04\x05", 6) : ByteString(1, kCodes[d_.Below(4)]);
      Inject({BootReply(addr, codes, key), true, addr});
      return;
    }
    const int n = kind >= 4 && kind < 7 ? d_.Between(1, 4) : d_.Between(bus_.noiseMin, bus_.noiseMax);
    std::string burst(static_cast<size_t>(n), '\0');
    for (char& c : burst) c = NoiseByte(d_);
    Inject({burst, false, -1});
  }

  // The received bytes hold what the boot version step takes for its reply
  // (9 bytes or more, with EE EE).
  bool HoldsVersionReply(int32_t Len) {
    return Len >= 9 && FirstBootStart(Len) >= 0;
  }
  int FirstBootStart(int32_t Len) {
    const uint8_t* buf = e_.probe.UnlockedRxBuf();
    for (int i = 0; i + 1 < Len; ++i)
      if (buf[i] == 0xEE && buf[i + 1] == 0xEE) return i;
    return -1;
  }

  // Bytes have just arrived. Where the engine reads a reply, noise (or a
  // card's stray bytes) that it could take for one leaves the card's end
  // open, both ways: the engine compares a buffer exactly as long as the
  // awaited reply loosely, so that other bytes alone in the buffer may pass
  // for it; a copy of a reply with a wrong key may be the awaited one by
  // chance; bytes ahead of the boot loader's version shift it. A full buffer
  // drops the reply: the card may fail.
  void Watch(int32_t Before, bool HadVersion) {
    if (!current_) return;
    const uint8_t step = e_.dm.Progress().Step;
    const int a = e_.dm.Progress().CurAddr;
    const int32_t len = e_.probe.RxLen();
    const uint8_t* buf = e_.probe.UnlockedRxBuf();
    if (losing_ == kStepLine && step == kStepLine && len > Before) ++acksBeforeTheLine_;
    if ((step == kStepSearchPass1 || step == kStepSearchPass2) && len >= kRxSize)
      current_->searchBlinded = true;
    if (step < kStepIdentify || step > kStepReset || a < 0 || a > 15) return;
    const std::string where = " (step " + std::to_string(step) + ")";
    auto open = [&](const std::string& why) { current_->open[a].insert(why + where); };
    if (len >= kRxSize) current_->mayFail[a].insert("the receive buffer filled up" + where);
    // The step's frame has gone out: the engine compares what comes now.
    const bool sent = e_.port.Sent.size() > sentAtStep_;
    const ByteString held(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    if (step == kStepIdentify && len == 3 && held != "ise" && FindInBuffer("ise", buf, len))
      open("three bytes passing for \"ise\"");
    if (step == kStepBootVersion && sent && !HadVersion && HoldsVersionReply(len)) {
      const int at = FirstBootStart(len);
      if (at != 0 || buf[2] != a) open("bytes ahead of the boot loader's version");
    }
    const ByteString& expected = e_.probe.ExpectedReply();
    const bool awaits =
        sent && (step == kStepClearing || step == kStepInvite || step == kStepLine || step == kStepReset);
    if (awaits && len == 4 && held != expected && FindInBuffer(expected, buf, len))
      open("four bytes passing for the awaited reply");
    for (const Burst& b : arriving_) {
      if (!b.replyCopy || b.addr != a || !(b.line == e_.port.Line()) || !e_.port.IsOpen()) continue;
      if (step == kStepBootVersion && sent && !HadVersion)
        open("a copy of a reply with a wrong key ahead of the version");
      if (awaits && b.bytes.find(expected) != ByteString::npos)
        open("a copy of a reply with a wrong key is the awaited one");
    }
  }

  const Bus& bus_;
  Dice& d_;
  VirtualEngine e_;
  Process* current_ = nullptr;
  uint32_t limit_ = 0;
  uint32_t nextNoise_ = 0, nextTalk_ = 0;
  std::vector<Burst> injected_, arriving_;
  std::vector<uint32_t> removedAt_;
  uint8_t seenStep_ = 0;
  size_t sentAtStep_ = 0;  // frames sent when the engine entered its step
  uint32_t loseMs_ = 0;
  uint8_t losing_ = 0;  // the step in which the worker is losing time now
  int acksBeforeTheLine_ = 0;
};

const sim::CardConfig* CardAtAddress(const Bus& b, int a, size_t* index = nullptr) {
  for (size_t i = 0; i < b.cards.size(); ++i)
    if (b.cards[i].Address == a) {
      if (index) *index = i;
      return &b.cards[i];
    }
  return nullptr;
}

// The frames of one process: nothing after a No to the events question;
// during an update, nothing that reaches a card which is not ticked, nor a
// card of another type.
void CheckFrames(VirtualEngine& e, const Process& p, const Bus& b, const std::set<int>& ticked, bool updating,
                 std::vector<std::string>& broken) {
  std::optional<uint32_t> noAt;
  for (const Answer& a : p.answers)
    if (!a.yes && !noAt) noAt = a.at;
  for (size_t i = p.firstFrame; i < e.port.Sent.size(); ++i) {
    const SentFrame& f = e.port.Sent[i];
    const auto& s = f.Bytes;
    const bool boot = f.Baud == 57600 && f.TwoStop && s.size() >= 6 && static_cast<uint8_t>(s[0]) == 0xEE &&
                      static_cast<uint8_t>(s[1]) == 0xEE;
    const bool poll = s.size() == 4 && static_cast<uint8_t>(s[0]) < 16;
    const int to = boot ? static_cast<uint8_t>(s[2]) : poll ? s[0] : -1;
    const std::string what = boot ? "a boot frame" : poll ? "\"" + s.substr(1) + "\"" : "";
    if (noAt && f.At > *noAt && (boot || poll))
      broken.push_back(what + " to card " + std::to_string(to) + " at " + std::to_string(f.At - p.start) +
                       " ms, after the No to the events question");
    if (!updating) continue;  // a search polls every address and rescues cards in their boot loader
    if (!boot && !(poll && (s.substr(1) == "ISE" || s.substr(1) == "CLS"))) continue;
    if (!ticked.count(to)) broken.push_back(what + " to card " + std::to_string(to) + ", which is not ticked");
    const sim::CardConfig* c = CardAtAddress(b, to);
    if (c && !b.Ours(*c))
      broken.push_back(what + " to card " + std::to_string(to) + " of type " + c->Type + " at " +
                       std::to_string(f.At - p.start) + " ms");
  }
}

// What a card of another type was asked that only ours are: identification,
// events removal, boot commands and lines.
int OursOnlyCommands(const sim::SimCard& c) {
  int n = 0;
  for (const char* k : {"ISE", "CLS", "00", "01", "12", "10", "line"}) {
    auto it = c.Commands().find(k);
    if (it != c.Commands().end()) n += it->second;
  }
  return n;
}

struct Tally {
  int failedRuns = 0, updated = 0, failedCards = 0, hung = 0, declined = 0, searched = 0;
  int mustUpdate = 0, mustFail = 0, open = 0, acksBeforeTheLine = 0, echoTaken = 0;
};

}  // namespace

TEST(RandomSchedule, EveryReportedUpdateHoldsTheImageAndNothingStrayGoesOut) {
  const uint32_t seed = EnvNumber("VELT_RANDOM_SEED", 20261217);
  const uint32_t runs = EnvNumber("VELT_RANDOM_RUNS", 400);
  const char* only = std::getenv("VELT_RANDOM_ONLY");
  const uint32_t first = only && *only ? EnvNumber("VELT_RANDOM_ONLY", 0) : 0;
  const uint32_t last = only && *only ? first + 1 : runs;
  Tally sum;

  double slowest = 0;
  uint32_t slowestRun = 0;
  for (uint32_t run = first; run < last && sum.failedRuns < 5; ++run) {
    const auto began = std::chrono::steady_clock::now();
    Dice d(seed, run);
    const Bus b = DrawBus(d);
    Runner r(b, d);
    VirtualEngine& e = r.Engine();
    std::vector<std::string> broken;
    std::set<int> ticked = b.ticked;
    bool goOn = true;

    if (b.search) {
      ++sum.searched;
      const Process p = r.Run(true, 300000);
      CheckFrames(e, p, b, {}, false, broken);
      // The virtual adapter never hands back what is sent.
      const bool echoTaken = e.dm.LastProcess().AdapterEchoes;
      sum.echoTaken += echoTaken;
      if (echoTaken) broken.push_back("the search took noise for the adapter handing back what was sent");
      if (p.aborted && !r.WaitsForAChattyCard(p))
        broken.push_back("the search did not end (step " + std::to_string(p.abortedIn) + ")");
      for (const auto& c : b.cards) {
        const TCard found = e.dm.Cards().Card(static_cast<size_t>(c.Address));
        if (!b.Ours(c) && found.Kind == CardKind::Ours)
          broken.push_back("card " + std::to_string(c.Address) + " of type " + c.Type + " taken for ours");
        if (!b.Ours(c) && found.Selected)
          broken.push_back("card " + std::to_string(c.Address) + " of type " + c.Type + " ticked by the search");
        // A card of ours that answers the polls is found as ours and ticked
        // (address 15 is polled only when 14 answered; a card message from no
        // card whose letter is an answer's token is taken for an answer).
        const bool answers = b.Ours(c) && !c.Fault.Silent && !c.Fault.HighAddress && !c.StartInBoot && c.Address != 15;
        if (answers && !p.aborted && !e.host.EventsDeclined() && !b.talkPeriod && !p.searchBlinded &&
            (found.Kind != CardKind::Ours || !found.Selected))
          broken.push_back("card " + std::to_string(c.Address) + " of ours answers the search, but it ended with " +
                           "Kind " + std::to_string(static_cast<int>(found.Kind)) + ", Selected " + std::to_string(found.Selected));
      }
      goOn = !p.aborted && !e.host.EventsDeclined();
      ticked.clear();
      for (int a = 0; a < 16; ++a) {
        e.probe.EditCard(a, [&](TCard& c) {
          if (c.Present && c.Selected && d.Chance(b.untickPercent)) c.Selected = 0;
          if (c.Present && c.Selected) ticked.insert(a);
        });
      }
    } else {
      for (const auto& c : b.cards) {
        e.probe.EditCard(c.Address, [&](TCard& t) {
          t.Present = 1;
          t.Kind = b.Ours(c) ? CardKind::Ours : CardKind::Other;
          t.VersionText = "v " + c.Version.substr(0, 1) + "." + c.Version.substr(1);
          t.ClearEvents = c.Version == "100" || c.Version == "101";
        });
      }
      for (int a : ticked) TickAsOurs(e.dm, a);
    }

    if (goOn) {
      for (int a : ticked) {
        const sim::CardConfig* c = CardAtAddress(b, a);
        if (c && !b.Ours(*c)) broken.push_back("card " + std::to_string(a) + " of type " + c->Type + " is ticked");
      }
      std::vector<int> othersAsked;
      for (size_t i = 0; i < b.cards.size(); ++i) othersAsked.push_back(OursOnlyCommands(e.port.Card(i)));
      const uint32_t limit = 60000 + 250000 * static_cast<uint32_t>(ticked.size());
      const Process p = r.Run(false, limit);
      CheckFrames(e, p, b, ticked, true, broken);
      bool yes = false;
      uint32_t yesAt = 0;
      for (const Answer& a : p.answers)
        if (a.yes && !yes) yes = true, yesAt = a.at;
      const bool declined = e.host.EventsDeclined();
      sum.declined += declined;
      const bool completed = !p.aborted && !declined;
      if (p.aborted) {
        ++sum.hung;
        if (!r.WaitsForAChattyCard(p))
          broken.push_back("the update did not end (step " + std::to_string(p.abortedIn) +
                           ") and no card keeps the bus busy");
      } else if (!declined && (e.host.States().empty() || e.host.States().back() != 37)) {
        broken.push_back("the update ended without state 37");
      }
      for (int a = 0; a < 16; ++a) {
        const TCard tc = e.dm.Cards().Card(static_cast<size_t>(a));
        sum.failedCards += tc.Status == 2;
        if (tc.Status != 36 && tc.Status != 35) continue;
        ++sum.updated;
        size_t i = 0;
        const sim::CardConfig* c = CardAtAddress(b, a, &i);
        const std::string name = "card " + std::to_string(a);
        if (!ticked.count(a)) broken.push_back(name + " reported updated but not ticked");
        if (!c || !b.Ours(*c)) {
          broken.push_back(name + " reported updated, but no card of ours is there");
        } else if (!SameBytes(e.port.Card(i).Memory().Segments(), e.image.Data.Segments())) {
          broken.push_back(name + " reported updated, but its flash holds " +
                           std::to_string(e.port.Card(i).Memory().BytesWritten()) + " bytes that are not the image (" +
                           std::to_string(e.port.Card(i).LinesWritten()) + " of " + std::to_string(b.lines) +
                           " lines written)");
        } else if (e.port.Card(i).InBoot() && !c->Fault.NoAnswer.count(0x10)) {
          broken.push_back(name + " reported updated, but it was left in its boot loader");
        }
      }
      // Each ticked card's end by the fault table. The process has been
      // through the cards below the address it ended at (all of them when
      // it completed); a No, the bound or a held bus leave the others.
      const int doneBelow = completed ? 16 : e.dm.Progress().CurAddr;
      // The virtual adapter never hands back what is sent: an engine that
      // takes noise for its own frame coming back cuts the replies from then.
      const bool echoTaken = e.dm.LastProcess().AdapterEchoes;
      sum.echoTaken += echoTaken;
      if (echoTaken) broken.push_back("the update took noise for the adapter handing back what was sent");
      int puller = 16;  // the address whose line pulled the cable
      if (e.port.CablePulled)
        for (size_t i = 0; i < b.cards.size(); ++i)
          if (e.port.Card(i).CablePullDue()) puller = std::min(puller, b.cards[i].Address);
      for (int a : ticked) {
        size_t i = 0;
        const sim::CardConfig* c = CardAtAddress(b, a, &i);
        if (c && !b.Ours(*c)) continue;  // reported above
        const TCard tc = e.dm.Cards().Card(static_cast<size_t>(a));
        const std::string name = "card " + std::to_string(a);
        const bool reported = tc.Status == 35 || tc.Status == 36;
        if (p.open.count(a)) {
          ++sum.open;
          continue;
        }
        std::string fails;
        if (!c) fails = "no card there";
        else if (a > puller) fails = "the cable was pulled before its turn";
        else
          for (const FaultRule& rule : kFaultTable)
            if (rule.fails && rule.has(*c, b.lines)) {
              fails = rule.what;
              break;
            }
        if (!fails.empty()) {
          ++sum.mustFail;
          if (reported || (a < doneBelow && tc.Status != 2))
            broken.push_back(name + " must fail (" + fails + "), but its Status is " + std::to_string(tc.Status));
          continue;
        }
        if (a >= doneBelow || p.mayFail.count(a)) {
          ++sum.open;
          continue;
        }
        ++sum.mustUpdate;
        if (!reported) {
          std::string faults;
          for (const FaultRule& rule : kFaultTable)
            if (rule.has(*c, b.lines)) faults += std::string("; ") + rule.what;
          broken.push_back(name + " has no fault that fails a card, but its Status is " + std::to_string(tc.Status) +
                           " (" + std::to_string(e.port.Card(i).LinesWritten()) + " of " + std::to_string(b.lines) +
                           " lines written" + faults + ")");
        }
      }
      for (size_t i = 0; i < b.cards.size(); ++i) {
        const std::string name = "card " + std::to_string(b.cards[i].Address);
        // What the card itself saw: a card that is not ticked never has its
        // memory cleared or written, whatever went over the bus; a card of
        // another type is never identified, asked to remove its events or
        // sent a boot command.
        const sim::SimCard& card = e.port.Card(i);
        if (!ticked.count(b.cards[i].Address) &&
            (card.Commands().count("01") || card.Commands().count("line") || card.Memory().BytesWritten()))
          broken.push_back(name + " (" + b.cards[i].Type + "), not ticked, had its memory cleared or written");
        if (!b.Ours(b.cards[i]) && OursOnlyCommands(card) != othersAsked[i])
          broken.push_back(name + " of type " + b.cards[i].Type + " was sent " +
                           std::to_string(OursOnlyCommands(card) - othersAsked[i]) +
                           " identifications, events removals or boot commands");
        const uint32_t at = r.RemovedAt(i);
        if (!at) continue;
        if (at < p.start) broken.push_back(name + ": its events went in the search");
        else if (!yes || yesAt > at)
          broken.push_back(name + ": its events went at " + std::to_string(at - p.start) +
                           " ms without a Yes to the events question before");
      }
      if (!broken.empty()) {
        for (const auto& [a, why] : p.open)
          for (const auto& w : why) broken.push_back("(card " + std::to_string(a) + " left open: " + w + ")");
        for (const auto& [a, why] : p.mayFail)
          for (const auto& w : why) broken.push_back("(card " + std::to_string(a) + " may fail: " + w + ")");
      }
    }
    sum.acksBeforeTheLine += r.AcksBeforeTheLine();

    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (took > slowest) slowest = took, slowestRun = run;
    if (!broken.empty()) {
      ++sum.failedRuns;
      std::ostringstream m;
      m << "seed " << seed << " run " << run << " (VELT_RANDOM_SEED=" << seed << " VELT_RANDOM_ONLY=" << run
        << " to repeat): " << b.Describe();
      for (const auto& s : broken) m << "\n  BROKEN: " << s;
      if (only) {
        const auto log = e.host.Log();
        m << "\n  log:";
        for (const auto& line : log) m << "\n    " << line;
      }
      ADD_FAILURE() << m.str();
    }
  }
  std::printf(
      "seed %u: %u buses, %d searches, %d cards updated, %d failed, %d declined, %d waiting on a chatty card; "
      "ticked cards: %d to be updated, %d to fail, %d left open; %d times bytes came in step 28 before its line "
      "went out; %d processes took noise for the adapter's echo; slowest run %u, %.2f s\n",
      seed, last - first, sum.searched, sum.updated, sum.failedCards, sum.declined, sum.hung, sum.mustUpdate,
      sum.mustFail, sum.open, sum.acksBeforeTheLine, sum.echoTaken, slowestRun, slowest);
}
