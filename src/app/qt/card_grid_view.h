#pragma once
// The card table as Qt draws it: the grid widget, each cell painted as the
// window controller gives it from one snapshot of the cards, presses handed
// to the controller, repaints at once or paced.
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <optional>

#include "app/model/pacer.h"
#include "app/model/window_controller.h"
#include "app/qt/string_grid.h"

namespace velt {

class CardGridView {
 public:
  explicit CardGridView(QWidget* Parent);
  // The controller whose cells are drawn (none yet: rows stay white).
  void Attach(WindowController* Controller) { controller_ = Controller; }

  TStringGrid* Grid() const { return grid_; }
  // Draws one cell from the model (outside a paint, from a fresh snapshot).
  void DrawCell(int Col, int Row, const QRect& Rect, QPainter& Canvas);
  void MouseDown(Qt::MouseButton Button, int X, int Y);
  // Repaints at once; RepaintSoon repaints once the UI thread is free and
  // the last repaint is the pacing interval old (many requests meanwhile
  // make one repaint).
  void RepaintNow();
  void RepaintSoon();

  // Widens the columns for the fonts this machine has (see the .cpp).
  void SizeColumns();

  static int CentredX(const QRect& Rect, const QString& Text, const QFontMetrics& Metrics);
  // The tick boxes' font: Wingdings where installed, else a font with the
  // ballot-box characters (looked up once, not on every cell).
  static QFont GlyphFont();

 private:
  TCards Cards() const;
  WindowController* controller_ = nullptr;
  TStringGrid* grid_;
  std::optional<TCards> painting_;  // the snapshot of the paint under way
  Pacer pacer_;
  QElapsedTimer clock_;
  QTimer* paced_;
  QFont glyphFont_;
};

}  // namespace velt
