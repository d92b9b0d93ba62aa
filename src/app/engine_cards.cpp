/*
 * Gives the window access to the engine's cards. Table reads and edits made here take the engine's
 * lock, and callers get copies, so no reference into the table outlives it; the addresses run from
 * 0 to kCardCount - 1.
 */
#include "app/engine_cards.h"

#include <mutex>

#include "engine/data_mod.h"

namespace velt {

namespace {
bool Valid(int Addr) { return Addr >= 0 && Addr < kCardCount; }
}  // namespace

TCards EngineCards::Snapshot() const {
  // The returned copy is made before the lock is released, so all cards in it belong to one
  // moment.
  std::lock_guard lock(engine_.Lock);
  return engine_.Cards;
}

TCard EngineCards::Card(int Addr) const {
  std::lock_guard lock(engine_.Lock);
  // An address outside the table yields a default TCard instead of an out-of-range access.
  return Valid(Addr) ? engine_.Cards[static_cast<size_t>(Addr)] : TCard{};
}

bool EngineCards::ToggleTick(int Addr) {
  if (!Valid(Addr)) return false;
  std::lock_guard lock(engine_.Lock);
  TCard& c = engine_.Cards[static_cast<size_t>(Addr)];
  if (c.Kind == 2) return false;
  c.Selected = c.Selected ? 0 : 1;
  return true;
}

bool EngineCards::AddByHand(int Addr) {
  if (!Valid(Addr)) return false;
  std::lock_guard lock(engine_.Lock);
  TCard& c = engine_.Cards[static_cast<size_t>(Addr)];
  if (c.Present) return false;
  MarkAddedByHand(c);
  return true;
}

void EngineCards::ClearStatuses() {
  std::lock_guard lock(engine_.Lock);
  for (TCard& c : engine_.Cards) c.Status = 0;
}

void EngineCards::SetStatusText(int Addr, std::string Text) {
  if (!Valid(Addr)) return;
  std::lock_guard lock(engine_.Lock);
  engine_.Cards[static_cast<size_t>(Addr)].StatusText = std::move(Text);
}

bool EngineCards::AnyFailed() const { return engine_.AnyCardFailed(); }

std::string EngineCards::EndMessage() const { return engine_.EndMessage(); }

int32_t EngineCards::GetSearchProgress() const { return engine_.SearchProgress; }

void EngineCards::ResetSearchProgress() { engine_.SearchProgress = 0; }

}  // namespace velt
