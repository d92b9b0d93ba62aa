#pragma once
// The engine's record of the 16 bus addresses, and the table that holds them
// behind its own lock: the worker writes it while the front ends draw and
// tick it.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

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
  uint8_t Status = 0;
  int32_t LinesDone = 0;
  int32_t VersionNumber = 0;
  std::string StatusText;  // at most 255; written by the card table view
  CardKind Kind = CardKind::None;
};

inline constexpr int kCardCount = 16;

// A card added by hand (the Add button): present, ours, ticked, "Manual".
// Its other fields keep their values.
inline void MarkAddedByHand(TCard& Card) {
  Card.Present = 1;
  Card.Status = 0;
  Card.LinesDone = 0;
  Card.Kind = CardKind::Ours;
  Card.VersionText = "Manual";
  Card.Selected = 1;
}
using TCards = std::array<TCard, kCardCount>;

inline bool IsCardAddress(int Addr) { return Addr >= 0 && Addr < kCardCount; }

// The 16 cards behind one lock, held only while a card's fields are copied or
// changed (never across a wait, a send or a draw). Addresses outside 0 to 15
// are ignored (reads give an empty card).
class CardTable {
 public:
  // All 16 cards, copied at one moment.
  TCards Snapshot() const;
  // One card, copied.
  TCard Card(int Addr) const;

  // Runs Fn(TCard&) on the card at Addr under the lock; Fn must be short.
  // Returns what Fn returns (a default value for a bad address).
  template <class Fn>
  auto Edit(int Addr, Fn&& F) {
    using R = decltype(F(cards_[0]));
    std::lock_guard lock(m_);
    if (!IsCardAddress(Addr)) return R();
    return F(cards_[static_cast<size_t>(Addr)]);
  }
  // Runs Fn(TCards&) on the whole table under the lock.
  template <class Fn>
  auto EditAll(Fn&& F) {
    std::lock_guard lock(m_);
    return F(cards_);
  }

  // The operator's click on a tick box: Selected flips, except for a card of
  // another type. False when nothing changed.
  bool ToggleTick(int Addr);
  // The Add button: false when a card is present at Addr already; otherwise
  // the card is marked as added by hand.
  bool AddByHand(int Addr);
  // Every card's Status back to 0 (before a listing, after an abort).
  void ClearStatuses();
  // The text the table last showed for the card.
  void SetStatusText(int Addr, std::string Text);
  // All cards empty (the start of a search).
  void Clear();

  // True when any card's Status is the failed step.
  bool AnyFailed() const;
  // The message at the end of an update, from the cards' statuses.
  std::string EndMessage() const;

 private:
  friend struct testing::EngineProbe;
  mutable std::mutex m_;
  TCards cards_;
};

}  // namespace velt
