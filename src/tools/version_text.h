#pragma once
// How a card's version and build date read wherever they are shown: the
// search's card table, the window's version cells, velt-flash's table, JSON
// and warnings, the versions read back after an update, and the version an
// image's identity block gives. A card reports three version digits ("102")
// and its date as eight characters DDMMYYYY ("16122026").
#include <string>
#include <string_view>

namespace velt {

// "1.02": the first digit, a point, the other two.
std::string VersionNumberText(std::string_view Digits);

// "v 1.02": a card's version as the search writes it.
std::string CardVersionText(std::string_view Digits);

// "16-12-2026": a card's date, its day, month and year joined by dashes.
std::string CardDateText(std::string_view Date);

}  // namespace velt
