#pragma once
// The cards an update takes when addresses are given on the command line.
#include <vector>

#include "engine/card_table.h"

namespace velt::flash {

// Only the Wanted addresses stay ticked; a card of another type is never
// ticked; a wanted address the search did not find is added as by hand.
void ChooseCards(CardTable& Cards, const std::vector<int>& Wanted);

}  // namespace velt::flash
