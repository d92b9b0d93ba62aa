#pragma once
// The window's one way to the engine's card table and search count: every
// read and edit of them goes through here, under the engine's lock.
#include <string>

#include "engine/card_table.h"

namespace velt {

class TDataMod;

class EngineCards {
 public:
  explicit EngineCards(TDataMod& Engine) : engine_(Engine) {}
  TCards Snapshot() const;
  TCard Card(int Addr) const;
  // Flips Selected unless the card is of another type (2); false when
  // nothing changed.
  bool ToggleTick(int Addr);
  // False when the card is present already; otherwise it is marked added by
  // hand.
  bool AddByHand(int Addr);
  void ClearStatuses();
  void SetStatusText(int Addr, std::string Text);
  bool AnyFailed() const;
  std::string EndMessage() const;
  int32_t GetSearchProgress() const;
  void ResetSearchProgress();

 private:
  TDataMod& engine_;
};

}  // namespace velt
