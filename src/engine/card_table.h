#pragma once
// The engine's record of the 16 bus addresses, and the table that holds them
// behind its own lock: the worker writes it while the front ends draw and
// tick it.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/steps.h"

namespace velt {
namespace testing {
struct EngineProbe;
}

// What answered at an address: nothing yet, a card of ours, a card of
// another type.
enum class CardKind : int32_t { None, Ours, Other };

struct TCard {
  std::string VersionText;  // at most 10 characters
  uint8_t Present = 0;
  uint8_t Selected = 0;
  uint8_t ClearEvents = 0;
  char VersionDigits[3] = {0, 0, 0};
  std::string AppDate;  // at most 10 characters
  uint8_t Status = kStepNone;
  int32_t LinesDone = 0;
  int32_t VersionNumber = 0;
  CardKind Kind = CardKind::None;
  // It holds no firmware: the search found it answering only in its boot
  // loader, or an update cleared its program memory and its last program
  // line has not been acknowledged since. The one record of it: the
  // outcome of an update (card_outcome.h), the state and type texts read
  // it. Kept from one update to the next; a search starts it anew.
  bool Erased = false;
  // Its reset into the application went unanswered within its time limit in
  // this update: the steps went on, but nothing says that it left its boot
  // loader. An update starts it anew.
  bool ResetUnanswered = false;
};

inline constexpr int kCardCount = 16;

// A card added by hand (the Add button): present, ours, ticked, "Manual".
// Its other fields keep their values.
inline void MarkAddedByHand(TCard& Card) {
  Card.Present = 1;
  Card.Status = kStepNone;
  Card.LinesDone = 0;
  Card.Kind = CardKind::Ours;
  Card.VersionText = "Manual";
  Card.Selected = 1;
}
using TCards = std::array<TCard, kCardCount>;

inline bool IsCardAddress(int Addr) { return Addr >= 0 && Addr < kCardCount; }

// What a card's answer to the version request (search pass 2) tells.
struct VersionAnswer {
  char Digits[3] = {0, 0, 0};
  int32_t Number = 0;
  std::string AppDate;
  std::string VersionText;
  bool ClearEvents = false;  // its stored events are to be removed
};

// The 16 cards behind one lock, held only while a card's fields are copied or
// changed (never across a wait, a send or a draw). Addresses outside 0 to 15
// are ignored (reads give an empty card).
class CardTable {
 public:
  // All 16 cards, copied at one moment.
  TCards Snapshot() const;
  // One card, copied.
  TCard Card(int Addr) const;

  // --- written by the engine's worker ---
  // The step the card is at (its Status).
  void SetStatus(int Addr, EngineStep Step);
  // How many of the image's program lines the card has acknowledged.
  void SetLinesDone(int Addr, int32_t Lines);
  // Its reset into the application went unanswered.
  void SetResetUnanswered(int Addr);
  // Search pass 1: a card of Kind answered, with its version's digits; it is
  // present and not ticked.
  void RecordType(int Addr, const char (&Digits)[3], CardKind Kind, std::string VersionText);
  // Search pass 2: a card answered with its version; it is present, ticked
  // when it is ours.
  void RecordVersion(int Addr, const VersionAnswer& Answer);
  // Search pass 3: a card answered from its boot loader; it is present,
  // ticked when ours, shown as "---", holds no firmware (Erased), and its
  // events are to be removed.
  void RecordInBootLoader(int Addr);

  // --- changed by the front ends ---
  // The addresses given on velt-flash's command line: only these stay
  // ticked; a card of another type is never ticked; a given address where
  // the search found nothing is added as by hand.
  void SelectOnly(const std::vector<int>& Wanted);
  // The operator's click on a tick box: Selected flips, except for a card of
  // another type. False when nothing changed.
  bool ToggleTick(int Addr);
  // The cards Cards (bit N: address N) are left out of the update: unticked.
  void Untick(uint16_t Cards);
  // The Add button: false when a card is present at Addr already; otherwise
  // the card is marked as added by hand.
  bool AddByHand(int Addr);
  // Every card's Status back to 0 (before a listing, after a stopped
  // search).
  void ClearStatuses();
  // An update begins: every card's Status, lines and unanswered reset back
  // to 0 (what the cards hold, Erased, stays).
  void BeginUpdate();
  // All cards empty (the start of a search).
  void Clear();

 private:
  friend struct testing::EngineProbe;
  // Runs Fn(TCard&) on the card at Addr under the lock; Fn must be short.
  // Returns what Fn returns (a default value for a bad address).
  template <class Fn>
  auto Edit(int Addr, Fn&& F) {
    using R = decltype(F(cards_[0]));
    std::lock_guard lock(m_);
    if (!IsCardAddress(Addr)) return R();
    return F(cards_[static_cast<size_t>(Addr)]);
  }

  mutable std::mutex m_;
  TCards cards_;
};

}  // namespace velt
