#pragma once
// The card table as Qt draws it: the grid widget, each cell painted from the
// card table model and a snapshot of the engine's cards, clicks handed to
// the model, repaints at once or paced.
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <optional>

#include "app/model/pacer.h"
#include "app/model/window_model.h"
#include "app/qt/string_grid.h"

namespace velt {

class CardTable;

class CardGridView {
 public:
  CardGridView(WindowModel& Model, QWidget* Parent);
  // The engine's cards (none until the engine exists: rows stay white).
  void SetCards(CardTable* Cards) { cards_ = Cards; }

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
  WindowModel& model_;
  CardTable* cards_ = nullptr;
  TStringGrid* grid_;
  std::optional<TCards> painting_;  // the snapshot of the paint under way
  Pacer pacer_;
  QElapsedTimer clock_;
  QTimer* paced_;
  QFont glyphFont_;
};

}  // namespace velt
