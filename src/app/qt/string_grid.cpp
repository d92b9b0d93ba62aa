#include "app/qt/string_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace velt {

TStringGrid::TStringGrid(int Rows, std::vector<int> ColWidths, QWidget* Parent)
    : QAbstractScrollArea(Parent), rows_(Rows), widths_(std::move(ColWidths)) {
  // Always there (off when nothing is out of sight): the columns are fitted beside it.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void TStringGrid::SetColWidth(int Col, int Width) {
  widths_[static_cast<size_t>(Col)] = Width;
  viewport()->update();
}

int TStringGrid::VisibleRows() const { return std::max(1, (viewport()->height() - rowHeight_) / rowHeight_); }

int TStringGrid::TopRow() const { return verticalScrollBar()->value() + 1; }

void TStringGrid::UpdateScroll() {
  const int visible = VisibleRows();
  const int lastTop = LastTopRow ? LastTopRow(visible) : std::max(1, rows_ - visible);
  verticalScrollBar()->setRange(0, std::max(0, lastTop - 1));
  verticalScrollBar()->setPageStep(visible);
}

void TStringGrid::resizeEvent(QResizeEvent*) { UpdateScroll(); }

// Data rows are rowHeight_ + 1 apart, the extra pixel being a gap. With height 19 and the bar at
// 3, row 4 gets y = 20, just under the header.
QRect TStringGrid::CellRect(int Col, int Row) const {
  int x = 0;
  for (int c = 0; c < Col; ++c) x += widths_[static_cast<size_t>(c)] + 1;
  const int y = Row == 0 ? 0 : (Row - verticalScrollBar()->value()) * (rowHeight_ + 1);
  return QRect(x, y, widths_[static_cast<size_t>(Col)], rowHeight_);
}

// The inverse of CellRect, where the pixel after a column or row counts as part of it. With height
// 19 and the bar at 3, Y = 45 gives 45 / 20 + 3 = row 5.
bool TStringGrid::MouseToCell(int X, int Y, int& Col, int& Row) const {
  Col = Row = -1;
  int x = 0;
  for (int c = 0; c < ColCount(); ++c) {
    if (X >= x && X < x + widths_[static_cast<size_t>(c)] + 1) Col = c;
    x += widths_[static_cast<size_t>(c)] + 1;
  }
  if (Y < rowHeight_ + 1) Row = 0;
  else Row = Y / (rowHeight_ + 1) + verticalScrollBar()->value();
  if (Row >= rows_) Row = -1;
  return Col >= 0 && Row >= 0;
}

void TStringGrid::RepaintNow() { viewport()->repaint(); }

void TStringGrid::paintEvent(QPaintEvent*) {
  if (PaintStarts) PaintStarts();
  UpdateScroll();  // the rows shown may have changed
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const int first = verticalScrollBar()->value() + 1;
  std::vector<int> rows = {0};
  for (int r = first; r < rows_; ++r) rows.push_back(r);
  for (int r : rows) {
    for (int c = 0; c < ColCount(); ++c) {
      const QRect rect = CellRect(c, r);
      if (r != 0 && rect.top() < rowHeight_) continue;
      if (rect.top() > viewport()->height()) break;
      // The grid's own painting first: background, button face for the header.
      p.fillRect(rect, r == 0 ? palette().button() : QBrush(Qt::white));
      if (DrawCell) {
        p.save();
        p.setClipRect(rect);
        p.setFont(font());
        DrawCell(c, r, rect, p);
        p.restore();
      }
    }
  }
  // Vertical lines between columns; lines around the header row.
  p.setPen(QColor(160, 160, 160));
  int x = 0;
  for (int c = 0; c < ColCount(); ++c) {
    x += widths_[static_cast<size_t>(c)];
    p.drawLine(x, 0, x, viewport()->height());
    ++x;
  }
  p.drawLine(0, rowHeight_, x, rowHeight_);
  if (hasFocus() && focusRow_ > 0) {
    const QRect row = CellRect(0, focusRow_).united(CellRect(ColCount() - 1, focusRow_));
    if (row.top() >= rowHeight_) {
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.drawRect(row.adjusted(0, 0, -1, -1));
    }
  }
  if (PaintEnds) PaintEnds();
}

// Scrolls no further than needed. With 10 rows in view and the bar at 0, row 12 sets the bar to 2,
// which shows rows 3 to 12.
void TStringGrid::SetFocusRow(int Row) {
  focusRow_ = Row;
  if (Row > 0) {
    const int visible = verticalScrollBar()->pageStep();
    const int top = verticalScrollBar()->value() + 1;
    if (Row < top) verticalScrollBar()->setValue(Row - 1);
    if (Row >= top + visible) verticalScrollBar()->setValue(Row - visible);
  }
  viewport()->update();
}

void TStringGrid::keyPressEvent(QKeyEvent* e) {
  // A key the owner doesn't take goes on to the scroll area's own handling.
  if (!KeyDown || !KeyDown(e->key())) QAbstractScrollArea::keyPressEvent(e);
}

void TStringGrid::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  if (FocusIn) FocusIn();
  viewport()->update();
}

void TStringGrid::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}

void TStringGrid::mousePressEvent(QMouseEvent* e) {
  if (MouseDown) MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

}  // namespace velt
