/*
 * Reads and edits the engine's cards, handing out copies so that no reference to the table leaves
 * the lock. ChooseCards is built on these calls: it decides from one snapshot, then changes the
 * cards one by one, each change under its own lock.
 */
#include "cli/engine_cards.h"

#include <mutex>
#include <set>

#include "engine/data_mod.h"

namespace velt::flash {

TCards EngineCards::Snapshot() const {
  std::lock_guard lock(dm_.Lock);
  return dm_.Cards;
}

TCard EngineCards::Card(int Addr) const {
  std::lock_guard lock(dm_.Lock);
  return dm_.Cards[static_cast<size_t>(Addr)];
}

bool EngineCards::ToggleTick(int Addr) {
  std::lock_guard lock(dm_.Lock);
  TCard& c = dm_.Cards[static_cast<size_t>(Addr)];
  if (c.Kind == 2) return false;
  c.Selected = c.Selected ? 0 : 1;
  return true;
}

bool EngineCards::AddByHand(int Addr) {
  std::lock_guard lock(dm_.Lock);
  TCard& c = dm_.Cards[static_cast<size_t>(Addr)];
  if (c.Present) return false;
  MarkAddedByHand(c);
  return true;
}

void EngineCards::ClearStatuses() {
  std::lock_guard lock(dm_.Lock);
  for (auto& c : dm_.Cards) c.Status = 0;
}

bool EngineCards::AnyFailed() const { return dm_.AnyCardFailed(); }

int EngineCards::CurAddr() const { return dm_.CurAddr; }

void ChooseCards(EngineCards& Cards, const std::vector<int>& Wanted) {
  const std::set<int> wanted(Wanted.begin(), Wanted.end());
  const TCards now = Cards.Snapshot();
  // Going over the addresses, not over Wanted, handles a repeated one once: for 3,3 a toggle per
  // entry would tick card 3 and untick it again. An address outside the table is passed over.
  for (int a = 0; a < kCardCount; ++a) {
    const TCard& c = now[static_cast<size_t>(a)];
    if (!wanted.count(a)) {
      if (c.Selected) Cards.ToggleTick(a);
    } else if (!c.Present) {
      Cards.AddByHand(a);
    } else if (!c.Selected) {
      Cards.ToggleTick(a);  // not for a card of another type
    }
  }
}

}  // namespace velt::flash
