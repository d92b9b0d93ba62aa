#include "cli/card_choice.h"

#include <set>

namespace velt::flash {

void ChooseCards(CardTable& Cards, const std::vector<int>& Wanted) {
  const std::set<int> wanted(Wanted.begin(), Wanted.end());
  for (int a = 0; a < kCardCount; ++a) {
    Cards.Edit(a, [&](TCard& c) {
      if (!wanted.count(a)) {
        c.Selected = 0;
      } else if (!c.Present) {
        MarkAddedByHand(c);  // as the Add button: a card the search did not find
      } else if (c.Kind != CardKind::Other) {
        c.Selected = 1;
      }
    });
  }
}

}  // namespace velt::flash
