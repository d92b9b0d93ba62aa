/*
 * Computes the log window's two rectangles: at width 200 the default button starts at 122, in a
 * band 31 high.
 */
#include "app/model/log_layout.h"

#include <algorithm>

namespace velt {

LogLayout LogWindowLayout(int Width, int Height, int ButtonWidth, int ButtonHeight, int Margin) {
  const int band = ButtonHeight + 2 * Margin;
  LogLayout l;
  l.Clear = {std::max(Margin, Width - Margin - ButtonWidth), Margin, ButtonWidth, ButtonHeight};
  l.Text = {0, band, std::max(0, Width), std::max(0, Height - band)};
  return l;
}

}  // namespace velt
