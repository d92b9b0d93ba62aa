#pragma once
// Where the log window's parts go for its size: a band along the top holds
// CLS at its right end, and the text area (with its scroll bar) fills the
// rest, so that the button never lies over the text or the scroll bar.
// The window is never made smaller than the button and its gaps with a few
// rows of text below; were it narrower all the same, the button keeps to
// the left edge.
namespace velt {

// The button's size and the gap around it, in pixels at 96 dots an inch.
inline constexpr int kLogButtonWidth = 75, kLogButtonHeight = 25, kLogMargin = 3;
// The smallest client area the window can be given.
inline constexpr int kLogMinWidth = kLogButtonWidth + 2 * kLogMargin;
inline constexpr int kLogMinHeight = kLogButtonHeight + 2 * kLogMargin + 60;

struct LayoutRect {
  int Left, Top, Width, Height;
  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct LogLayout {
  LayoutRect Text, Clear;
};

// The parts for a client area of Width by Height (sizes as the view
// measures them: its own scaling applied to the button and the gap).
LogLayout LogWindowLayout(int Width, int Height, int ButtonWidth, int ButtonHeight, int Margin);

}  // namespace velt
