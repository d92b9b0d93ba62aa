#include "engine/card_table.h"

#include "engine/card_texts.h"

namespace velt {

TCards CardTable::Snapshot() const {
  std::lock_guard lock(m_);
  return cards_;
}

TCard CardTable::Card(int Addr) const {
  std::lock_guard lock(m_);
  return IsCardAddress(Addr) ? cards_[static_cast<size_t>(Addr)] : TCard{};
}

bool CardTable::ToggleTick(int Addr) {
  return Edit(Addr, [](TCard& c) {
    if (c.Kind == CardKind::Other) return false;
    c.Selected = c.Selected ? 0 : 1;
    return true;
  });
}

bool CardTable::AddByHand(int Addr) {
  return Edit(Addr, [](TCard& c) {
    if (c.Present) return false;
    MarkAddedByHand(c);
    return true;
  });
}

void CardTable::ClearStatuses() {
  std::lock_guard lock(m_);
  for (TCard& c : cards_) c.Status = 0;
}

void CardTable::SetStatusText(int Addr, std::string Text) {
  Edit(Addr, [&](TCard& c) { c.StatusText = std::move(Text); });
}

void CardTable::Clear() {
  std::lock_guard lock(m_);
  cards_ = TCards{};
}

bool CardTable::AnyFailed() const { return velt::AnyFailed(Snapshot()); }

std::string CardTable::EndMessage() const { return velt::EndMessage(Snapshot()); }

}  // namespace velt
