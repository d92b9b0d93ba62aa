// Random buses in virtual time: cards of ours and of other types at random
// addresses, each with random faults, noise on the line, random answers to
// the events question; sometimes a search first. After every process:
//  - a card reported updated (Status 35 or 36) was ticked, its flash holds
//    the image byte for byte and it has left its boot loader (unless it does
//    not answer the reset);
//  - no boot frame, "ISE" or "CLS" goes to an address that is not ticked;
//    no card of another type is taken as ours by the search;
//  - a card's stored events go only after a Yes to the events question in
//    the same process, and nothing goes to the cards after a No;
//  - the process ends, unless a chatty card keeps the bus busy.
// VELT_RANDOM_SEED sets the seed, VELT_RANDOM_RUNS the number of buses,
// VELT_RANDOM_ONLY runs a single bus of the seed (as a failure names it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "engine/engine_fixture.h"

using namespace velt;
using namespace velt::testing;

namespace {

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

struct Bus {
  std::vector<sim::CardConfig> cards;
  int lines = 0;
  bool search = false;
  std::set<int> ticked;       // direct selection: the operator's ticks (search: drawn after it)
  int untickPercent = 0;      // search: each card it selected is unticked with this chance
  uint32_t noisePeriod = 0;   // 0: no noise
  int noiseMin = 0, noiseMax = 0;
  int yesPercent = 0;
  int windowLagMs = 0;        // the window takes up to this long to show a state

  bool Ours(const sim::CardConfig& c) const { return c.Type == "ti"; }
  std::string Describe() const {
    std::ostringstream s;
    s << lines << " lines, " << (search ? "search, then untick " + std::to_string(untickPercent) + "%" : "ticked");
    if (!search) {
      s << " {";
      for (int a : ticked) s << ' ' << a;
      s << " }";
    }
    if (noisePeriod) s << ", noise " << noiseMin << "-" << noiseMax << " bytes every " << noisePeriod << " ms";
    s << ", Yes " << yesPercent << "%";
    if (windowLagMs) s << ", window lag up to " << windowLagMs << " ms";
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
      switch (d.Below(14)) {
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
  }
  b.yesPercent = d.Chance(25) ? 0 : d.Chance(30) ? 100 : 60;
  if (d.Chance(30)) b.windowLagMs = d.Between(1, 40);
  return b;
}

// Noise that no reader can take for an answer or a card message: no
// lower-case letters (every token and message letter is one), and never
// fewer bytes than a reply (a reply-long buffer is compared loosely).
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
      wire();
      const uint32_t now = e_.clock.Ticks();
      if (bus_.noisePeriod && now >= nextNoise_) {
        nextNoise_ = now + bus_.noisePeriod;
        std::string burst(static_cast<size_t>(d_.Between(bus_.noiseMin, bus_.noiseMax)), '\0');
        for (char& c : burst) c = NoiseByte(d_);
        e_.port.Inject(burst);
      }
      for (size_t i = 0; i < bus_.cards.size(); ++i)
        if (bus_.cards[i].Events && !removedAt_[i] && e_.port.Card(i).Events() == 0) removedAt_[i] = now;
      if (current_ && !current_->aborted && now - current_->start > limit_) {
        current_->aborted = true;
        current_->abortedIn = e_.dm.GetStep();
        e_.dm.breakProc();
      }
    };
  }

  Process Run(bool Search, uint32_t LimitMs) {
    Process p;
    current_ = &p;
    limit_ = LimitMs;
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
  // The one reason a process may go on: it waits for a quiet bus while a
  // card keeps sending card messages.
  bool WaitsForAChattyCard(const Process& p) {
    if (e_.port.CablePulled || (p.abortedIn != 8 && p.abortedIn != 33 && p.abortedIn != 36)) return false;
    for (size_t i = 0; i < bus_.cards.size(); ++i)
      if (bus_.cards[i].Fault.Chatty && !bus_.cards[i].Fault.Silent && !e_.port.Card(i).InBoot()) return true;
    return false;
  }

 private:
  const Bus& bus_;
  Dice& d_;
  VirtualEngine e_;
  Process* current_ = nullptr;
  uint32_t limit_ = 0;
  uint32_t nextNoise_ = 0;
  std::vector<uint32_t> removedAt_;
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
// during an update, nothing that reaches a card which is not ticked.
void CheckFrames(VirtualEngine& e, const Process& p, const std::set<int>& ticked, bool updating,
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
    if ((boot || (poll && (s.substr(1) == "ISE" || s.substr(1) == "CLS"))) && !ticked.count(to))
      broken.push_back(what + " to card " + std::to_string(to) + ", which is not ticked");
  }
}

}  // namespace

TEST(RandomSchedule, EveryReportedUpdateHoldsTheImageAndNothingStrayGoesOut) {
  const uint32_t seed = EnvNumber("VELT_RANDOM_SEED", 20261217);
  const uint32_t runs = EnvNumber("VELT_RANDOM_RUNS", 400);
  const char* only = std::getenv("VELT_RANDOM_ONLY");
  const uint32_t first = only && *only ? EnvNumber("VELT_RANDOM_ONLY", 0) : 0;
  const uint32_t last = only && *only ? first + 1 : runs;
  int failedRuns = 0, updated = 0, failedCards = 0, hung = 0, declined = 0, searched = 0;

  double slowest = 0;
  uint32_t slowestRun = 0;
  for (uint32_t run = first; run < last && failedRuns < 5; ++run) {
    const auto began = std::chrono::steady_clock::now();
    Dice d(seed, run);
    const Bus b = DrawBus(d);
    Runner r(b, d);
    VirtualEngine& e = r.Engine();
    std::vector<std::string> broken;
    std::set<int> ticked = b.ticked;
    bool goOn = true;

    if (b.search) {
      ++searched;
      const Process p = r.Run(true, 300000);
      CheckFrames(e, p, {}, false, broken);
      if (p.aborted && !r.WaitsForAChattyCard(p))
        broken.push_back("the search did not end (step " + std::to_string(p.abortedIn) + ")");
      for (const auto& c : b.cards)
        if (!b.Ours(c) && e.dm.Cards().Card(c.Address).Kind == 1)
          broken.push_back("card " + std::to_string(c.Address) + " of type " + c.Type + " taken for ours");
      goOn = !p.aborted && !e.host.EventsDeclined();
      ticked.clear();
      for (int a = 0; a < 16; ++a) {
        e.dm.Cards().Edit(a, [&](TCard& c) {
          if (c.Present && c.Selected && d.Chance(b.untickPercent)) c.Selected = 0;
          if (c.Present && c.Selected) ticked.insert(a);
        });
      }
    } else {
      for (const auto& c : b.cards) {
        e.dm.Cards().Edit(c.Address, [&](TCard& t) {
          t.Present = 1;
          t.Kind = b.Ours(c) ? 1 : 2;
          t.VersionText = "v " + c.Version.substr(0, 1) + "." + c.Version.substr(1);
          t.ClearEvents = c.Version == "100" || c.Version == "101";
        });
      }
      for (int a : ticked) TickAsOurs(e.dm, a);
    }

    if (goOn) {
      const uint32_t limit = 60000 + 250000 * static_cast<uint32_t>(ticked.size());
      const Process p = r.Run(false, limit);
      CheckFrames(e, p, ticked, true, broken);
      bool yes = false;
      uint32_t yesAt = 0;
      for (const Answer& a : p.answers)
        if (a.yes && !yes) yes = true, yesAt = a.at;
      declined += e.host.EventsDeclined();
      if (p.aborted) {
        ++hung;
        if (!r.WaitsForAChattyCard(p))
          broken.push_back("the update did not end (step " + std::to_string(p.abortedIn) +
                           ") and no card keeps the bus busy");
      } else if (!e.host.EventsDeclined() && (e.host.States().empty() || e.host.States().back() != 37)) {
        broken.push_back("the update ended without state 37");
      }
      for (int a = 0; a < 16; ++a) {
        const TCard t = e.dm.Cards().Card(static_cast<size_t>(a));
        failedCards += t.Status == 2;
        if (t.Status != 36 && t.Status != 35) continue;
        ++updated;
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
      for (size_t i = 0; i < b.cards.size(); ++i) {
        const std::string name = "card " + std::to_string(b.cards[i].Address);
        // What the card itself saw: a card that is not ticked never has its
        // memory cleared or written, whatever went over the bus.
        const sim::SimCard& card = e.port.Card(i);
        if (!ticked.count(b.cards[i].Address) &&
            (card.Commands().count("01") || card.Commands().count("line") || card.Memory().BytesWritten()))
          broken.push_back(name + " (" + b.cards[i].Type + "), not ticked, had its memory cleared or written");
        const uint32_t at = r.RemovedAt(i);
        if (!at) continue;
        if (at < p.start) broken.push_back(name + ": its events went in the search");
        else if (!yes || yesAt > at)
          broken.push_back(name + ": its events went at " + std::to_string(at - p.start) +
                           " ms without a Yes to the events question before");
      }
    }

    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (took > slowest) slowest = took, slowestRun = run;
    if (!broken.empty()) {
      ++failedRuns;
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
      "slowest run %u, %.2f s\n",
      seed, last - first, searched, updated, failedCards, declined, hung, slowestRun, slowest);
}
