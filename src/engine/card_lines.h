#pragma once
// The two lines the cards listen at: a card hears a frame only at exactly
// these settings.
#include "serial/line_settings.h"

namespace velt {

// The cards' applications: 4800 baud, 8 data bits, even parity, one stop bit.
inline constexpr LineSettings kCardAppLine{cbr4800, da8, paEven, sb1_0};
// Their boot loaders: 57600 baud, 8 data bits, no parity, two stop bits.
inline constexpr LineSettings kCardBootLine{cbr57600, da8, paNone, sb2_0};

}  // namespace velt
