#pragma once
// A string grid whose cells are all painted by its owner: a fixed header
// row, data rows of a default height, a vertical scroll bar. The owner draws
// each cell (DrawCell, between PaintStarts and PaintEnds) and takes mouse
// presses (MouseDown).
#include <QAbstractScrollArea>
#include <QFont>
#include <QPainter>
#include <QString>
#include <functional>
#include <vector>

namespace velt {

class TStringGrid : public QAbstractScrollArea {
 public:
  TStringGrid(int Rows, std::vector<int> ColWidths, QWidget* Parent);

  std::function<void(int Col, int Row, const QRect& Rect, QPainter& Canvas)> DrawCell;
  std::function<void(Qt::MouseButton Button, int X, int Y)> MouseDown;
  std::function<void()> PaintStarts, PaintEnds;
  // The keyboard: the grid took it; a key went down (true: it was taken).
  std::function<void()> FocusIn;
  std::function<bool(int Key)> KeyDown;
  // The lowest first data row the grid may scroll to with Visible rows in
  // sight (unset: as far as its last row).
  std::function<int(int Visible)> LastTopRow;
  // The data rows in sight, and the first of them.
  int VisibleRows() const;
  int TopRow() const;
  // The row drawn with the keyboard's dotted frame while the grid has the
  // keyboard (0: none); it is scrolled into sight.
  void SetFocusRow(int Row);
  // The same, without scrolling or a repaint (from inside a paint).
  void SetFocusRowQuietly(int Row) { focusRow_ = Row; }

  int RowCount() const { return rows_; }
  int ColCount() const { return static_cast<int>(widths_.size()); }
  int DefaultRowHeight() const { return rowHeight_; }
  int ColWidth(int Col) const { return widths_[static_cast<size_t>(Col)]; }
  void SetColWidth(int Col, int Width);
  // The cell under a point of the viewport; false outside the cells.
  bool MouseToCell(int X, int Y, int& Col, int& Row) const;
  QRect CellRect(int Col, int Row) const;
  // Repaints at once.
  void RepaintNow();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // The scroll bar's range from the rows in sight and LastTopRow.
  void UpdateScroll();
  int rows_;
  std::vector<int> widths_;
  int rowHeight_ = 19;
  int focusRow_ = 0;
};

}  // namespace velt
