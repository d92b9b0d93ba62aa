#pragma once
// Colours as values, for any window toolkit to turn into its own.
#include <cstdint>

namespace velt {

struct Rgb {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kLime{0, 255, 0};
// "VELT 1 PE" over the product picture.
inline constexpr Rgb kLabelYellow{235, 206, 46};

}  // namespace velt
