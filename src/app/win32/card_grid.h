#pragma once
// The card table "GridVelt" as an owner-drawn Win32 grid: a fixed header row
// and 16 data rows, each cell drawn as the card table's model says (tick
// boxes, colours, the progress bar); a mouse button pressed on a cell is
// handed on. Repaints asked for are paced (at most one every 30 ms), a
// repaint now is done at once.
#include "app/win32/win32_api.h"

#include <chrono>
#include <functional>

#include "app/model/pacer.h"
#include "app/model/window_controller.h"

namespace velt {

class CardGrid {
 public:
  // Id: the grid's control id, unique in its window.
  CardGrid(HWND Parent, int Id, int X, int Y, int W, int H);
  HWND Handle() const { return window_; }
  // The controller whose cells are drawn and which takes the presses (none
  // yet: rows stay white).
  void Attach(WindowController* Controller) { controller_ = Controller; }

  void RepaintNow();
  // Scrolls Row (a data row) into sight, and draws the table again.
  void ShowRow(int Row);
  void RepaintSoon();
  // The cell at a point of the grid's client area; false outside the cells.
  bool CellAt(int X, int Y, int& Col, int& Row) const;
  // A cell's rectangle in the grid's client area (the row may be scrolled
  // out of sight).
  RECT CellRect(int Col, int Row) const;
  // The first data row in sight under the header, and the rows in sight.
  int TopRow() const { return topRow_; }
  int VisibleRows() const;

 private:
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  void Paint(HDC Dc, const RECT& Client);
  void DrawCell(HDC Dc, int Col, int Row, const RECT& Rect, const TCards& Cards);
  void Scroll(int Request);
  void UpdateScrollBar();
  void FitColumns();
  int LastTopRow() const;
  int64_t NowMs() const;

  WindowController* controller_ = nullptr;
  HWND window_ = nullptr;
  HFONT font_ = nullptr, glyphFont_ = nullptr;
  int widths_[CardGridModel::kColumns];
  int rowHeight_;
  int topRow_ = 1;  // the first data row shown under the header
  Pacer pacer_;
  bool repaintArmed_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace velt
