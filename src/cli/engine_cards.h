#pragma once
// velt-flash's only way to the engine's card table and its current address:
// the reads and the edits it makes, each under the engine's lock.
#include <string>
#include <vector>

#include "engine/card_table.h"

namespace velt {

class TDataMod;

namespace flash {

class EngineCards {
 public:
  explicit EngineCards(TDataMod& Engine) : dm_(Engine) {}

  TCards Snapshot() const;
  TCard Card(int Addr) const;
  // Flips a card's tick; a card of another type (Kind 2) keeps it off.
  bool ToggleTick(int Addr);
  // As the Add button: false when the card is present; else it becomes a
  // present card of ours, ticked, "Manual".
  bool AddByHand(int Addr);
  // Before an update: no card has a status left from the search.
  void ClearStatuses();
  bool AnyFailed() const;
  // The address the engine is working on.
  int CurAddr() const;

 private:
  TDataMod& dm_;
};

// The cards an update takes when addresses are given: those addresses only,
// ticked, and any of them the search did not find added as by hand.
void ChooseCards(EngineCards& Cards, const std::vector<int>& Wanted);

}  // namespace flash
}  // namespace velt
