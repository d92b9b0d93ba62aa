/*
 * Keeps the state of the 16 cards behind one mutex, so that the worker and the front ends see and
 * change whole cards. Changes to a single card go through Edit, which takes the lock and checks
 * the address; methods that cover all cards take the lock themselves. A search clears the table
 * and fills it pass by pass, and an update then moves Status and LinesDone along.
 */
#include "engine/card_table.h"

#include <algorithm>
#include <cstring>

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

// Erased follows two steps only: clearing sets it and reaching the reset ends it. A failure or
// stop in between leaves it set, which OutcomeOf reads as a card without firmware.
void CardTable::SetStatus(int Addr, EngineStep Step) {
  Edit(Addr, [Step](TCard& c) {
    c.Status = Step;
    if (Step == kStepClearing) c.Erased = true;
    if (Step == kStepReset) c.Erased = false;  // every line written and acknowledged
  });
}

void CardTable::SetResetUnanswered(int Addr) {
  Edit(Addr, [](TCard& c) { c.ResetUnanswered = true; });
}

void CardTable::SetLinesDone(int Addr, int32_t Lines) {
  Edit(Addr, [Lines](TCard& c) { c.LinesDone = Lines; });
}

void CardTable::RecordType(int Addr, const char (&Digits)[3], CardKind Kind, std::string VersionText) {
  Edit(Addr, [&](TCard& c) {
    std::memcpy(c.VersionDigits, Digits, 3);
    c.Kind = Kind;
    c.Present = 1;
    // The tick waits for a later pass, when the card answers with its version or from its boot
    // loader.
    c.Selected = 0;
    c.VersionText = std::move(VersionText);
  });
}

void CardTable::RecordVersion(int Addr, const VersionAnswer& Answer) {
  Edit(Addr, [&](TCard& c) {
    std::memcpy(c.VersionDigits, Answer.Digits, 3);
    c.VersionNumber = Answer.Number;
    c.AppDate = Answer.AppDate;
    c.VersionText = Answer.VersionText;
    c.Present = 1;
    // Relies on the Kind that RecordType stored earlier; a card of another type stays unticked.
    if (c.Kind == CardKind::Ours) c.Selected = 1;
    c.ClearEvents = Answer.ClearEvents ? 1 : 0;
    c.Erased = false;  // its application answered
  });
}

void CardTable::RecordInBootLoader(int Addr) {
  Edit(Addr, [](TCard& c) {
    c.Present = 1;
    if (c.Kind == CardKind::Ours) c.Selected = 1;
    c.ClearEvents = 1;
    c.Erased = true;
    c.VersionText = "---";
  });
}

void CardTable::SelectOnly(const std::vector<int>& Wanted) {
  // Held over the whole loop, so no snapshot shows a half-applied selection. The loop must not
  // call Edit, which would lock the same non-recursive mutex again.
  std::lock_guard lock(m_);
  for (int a = 0; a < kCardCount; ++a) {
    TCard& c = cards_[static_cast<size_t>(a)];
    if (std::find(Wanted.begin(), Wanted.end(), a) == Wanted.end()) {
      c.Selected = 0;
    } else if (!c.Present) {
      MarkAddedByHand(c);  // as the Add button: a card the search did not find
    } else if (c.Kind != CardKind::Other) {
      c.Selected = 1;
    }
  }
}

void CardTable::Untick(uint16_t Cards) {
  std::lock_guard lock(m_);
  // Cards 0x0005 unticks addresses 0 and 2.
  for (int a = 0; a < kCardCount; ++a)
    if ((Cards >> a) & 1) cards_[static_cast<size_t>(a)].Selected = 0;
}

bool CardTable::ToggleTick(int Addr) {
  return Edit(Addr, [](TCard& c) {
    if (c.Kind == CardKind::Other) return false;
    c.Selected = c.Selected ? 0 : 1;
    return true;
  });
}

bool CardTable::AddByHand(int Addr) {
  // The check and the marking share one lock, so a card recorded meanwhile by the worker is not
  // overwritten.
  return Edit(Addr, [](TCard& c) {
    if (c.Present) return false;
    MarkAddedByHand(c);
    return true;
  });
}

void CardTable::ClearStatuses() {
  std::lock_guard lock(m_);
  for (TCard& c : cards_) c.Status = kStepNone;
}

void CardTable::BeginUpdate() {
  std::lock_guard lock(m_);
  // Erased is left alone: a card cleared by an earlier update still holds no firmware.
  for (TCard& c : cards_) c.Status = kStepNone, c.LinesDone = 0, c.ResetUnanswered = false;
}

void CardTable::Clear() {
  std::lock_guard lock(m_);
  cards_ = TCards{};
}


}  // namespace velt
