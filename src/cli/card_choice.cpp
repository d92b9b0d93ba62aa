/*
 * Leaves the whole choice to the card table's own SelectOnly.
 */
#include "cli/card_choice.h"

namespace velt::flash {

void ChooseCards(CardTable& Cards, const std::vector<int>& Wanted) { Cards.SelectOnly(Wanted); }

}  // namespace velt::flash
