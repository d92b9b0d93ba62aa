/*
 * Connects the string grid widget to the window controller: the grid's callbacks pass presses,
 * keys and focus on, and fetch from the controller what each cell looks like. A paint takes one
 * snapshot of the cards at its start and drops it at its end, so its cells agree with each other.
 * Repaints run at once or through a single-shot timer that merges requests. Until a controller is
 * set, only the header and blank cells are drawn, and input does nothing.
 */
#include "app/qt/card_grid_view.h"

#include <QScrollBar>
#include <QStyle>
#include <map>

#include "app/qt/ui_fonts.h"
#include "engine/card_texts.h"
#include "engine/steps.h"

namespace velt {

namespace {
QColor ToQColor(Rgb c) { return QColor(c.R, c.G, c.B); }

// The tick box as a character of the installed glyph font.
QString GlyphText(int Glyph, const QFont& Font) {
  // Wingdings takes the model's glyph code directly; with another font the code is turned into the
  // Unicode ticked or empty ballot box.
  if (Font.family() == "Wingdings") return QString(QChar(Glyph));
  return QString(QChar(Glyph == CardGridModel::BoxGlyph(true) ? 0x2611 : 0x2610));
}
}  // namespace

CardGridView::CardGridView(QWidget* Parent) {
  grid_ = new TStringGrid(CardGridModel::kRows,
                          std::vector<int>(std::begin(CardGridModel::kWidths), std::end(CardGridModel::kWidths)),
                          Parent);
  grid_->setObjectName("GridVelt");
  grid_->setFont(UiFont(8));
  glyphFont_ = GlyphFont();
  // These callbacks capture this view, so it must live for as long as the grid can call them.
  grid_->DrawCell = [this](int c, int r, const QRect& rect, QPainter& p) { DrawCell(c, r, rect, p); };
  grid_->MouseDown = [this](Qt::MouseButton b, int x, int y) { MouseDown(b, x, y); };
  grid_->PaintStarts = [this] {
    // One snapshot serves the whole paint; a fresh one for each cell could show a card in two
    // different states across its row.
    painting_ = Cards();
    if (controller_) grid_->SetFocusRowQuietly(controller_->Model().Grid().CurrentRow());
  };
  grid_->FocusIn = [this] {
    if (controller_) controller_->TableFocused();
  };
  grid_->KeyDown = [this](int Key) {
    using K = WindowController::TableKey;
    static const std::map<int, K> keys = {{Qt::Key_Up, K::Up},         {Qt::Key_Down, K::Down},
                                          {Qt::Key_PageUp, K::PageUp}, {Qt::Key_PageDown, K::PageDown},
                                          {Qt::Key_Home, K::Home},     {Qt::Key_End, K::End},
                                          {Qt::Key_Space, K::Space}};
    const auto key = keys.find(Key);
    // False tells the grid that the key was not taken, either because it is not in the map or
    // because there is no controller.
    if (!controller_ || key == keys.end()) return false;
    controller_->TableKeyDown(key->second, grid_->VisibleRows());
    // The model moves first and the grid then follows its row, so the model alone decides where
    // the focus goes.
    grid_->SetFocusRow(controller_->Model().Grid().CurrentRow());
    return true;
  };
  grid_->LastTopRow = [this](int Visible) {
    return controller_ ? controller_->Model().Grid().LastTopRow(Visible) : 1;
  };
  grid_->PaintEnds = [this] { painting_.reset(); };
  // The grid owns the timer and is also the connection's context, so no timeout fires after the
  // grid is gone.
  paced_ = new QTimer(grid_);
  paced_->setSingleShot(true);
  QObject::connect(paced_, &QTimer::timeout, grid_, [this] { RepaintNow(); });
  clock_.start();
}

TCards CardGridView::Cards() const { return controller_ ? controller_->Snapshot() : TCards{}; }

void CardGridView::RepaintNow() {
  // This repaint also covers a paced one still waiting, which is cancelled so as not to draw the
  // same thing twice.
  paced_->stop();
  grid_->RepaintNow();
  pacer_.Done(clock_.elapsed());
}

void CardGridView::RepaintSoon() {
  // A request made while the timer runs joins the repaint already due. Restarting the timer
  // instead would let steady requests put the repaint off again and again.
  if (!paced_->isActive()) paced_->start(static_cast<int>(pacer_.Delay(clock_.elapsed())));
}

int CardGridView::CentredX(const QRect& Rect, const QString& Text, const QFontMetrics& Metrics) {
  // A text wider than Rect gives a negative half and starts left of it; 20 pixels of text in a
  // width of 60 start 20 pixels in.
  return Rect.left() + (Rect.width() - Metrics.horizontalAdvance(Text)) / 2;
}

QFont CardGridView::GlyphFont() {
  QFont font(FontFamily({"Wingdings", "DejaVu Sans"}));
  font.setPointSize(14);
  return font;
}

void CardGridView::DrawCell(int Col, int Row, const QRect& Rect, QPainter& Canvas) {
  if (Row == 0) {
    Canvas.setPen(Qt::black);
    const QString t = CardGridModel::Header(Col);
    Canvas.drawText(QPoint(CentredX(Rect, t, Canvas.fontMetrics()), Rect.top() + 2 + Canvas.fontMetrics().ascent()), t);
    return;
  }
  Canvas.fillRect(Rect, Qt::white);
  if (!controller_) return;
  // A draw outside a paint's start and end has no shared snapshot and takes its own.
  const CellLook look = controller_->Cell(Col, Row, painting_ ? *painting_ : Cards());
  if (look.Empty) return;
  int top = Rect.top() + 2;
  QString text = QString::fromLatin1(look.Text.data(), static_cast<qsizetype>(look.Text.size()));
  if (look.Glyph) {
    top = Rect.top();
    Canvas.setFont(glyphFont_);
    text = GlyphText(look.GlyphCode, glyphFont_);
  }
  if (look.Bar) {
    const QRect inner = Rect.adjusted(2, 2, -2, -2);
    QRect bar = inner;
    // QRect's right edge is inclusive, hence the -1: 48 pixels from left 2 end at 49, and 0 pixels
    // give an empty bar.
    bar.setRight(inner.left() + CardGridModel::BarPixels(*look.Bar, inner.width()) - 1);
    Canvas.fillRect(bar, ToQColor(kLime));
    Canvas.setPen(ToQColor(kBlue));
    // A one-pixel outline covers one pixel more than its rectangle each way, so the rectangle is
    // shrunk to keep the frame within inner.
    Canvas.drawRect(inner.adjusted(0, 0, -1, -1));
  }
  if (text.isEmpty()) return;
  // Measured only now, because a glyph cell has changed the canvas font above.
  const QFontMetrics metrics(Canvas.font());
  const int left = look.Centred ? CentredX(Rect, text, metrics) : Rect.left() + 2;
  Canvas.setPen(ToQColor(look.Colour));
  Canvas.drawText(QPoint(left, top + metrics.ascent()), text);
}

void CardGridView::MouseDown(Qt::MouseButton, int X, int Y) {
  int col, row;
  // Whichever button is pressed counts. The cell numbers are set only when MouseToCell succeeds,
  // so its test must come before their use.
  if (controller_ && grid_->MouseToCell(X, Y, col, row)) controller_->CellPressed(col, row);
}

// The columns are at least as wide as the window was laid out for, and wide
// enough for every text they show in the fonts this machine has (the window's
// fonts fall back to wider ones where MS Sans Serif is missing). The state
// column gives up what the others need beyond their widths, down to its own
// widest text, so the table stays inside the grid.
void CardGridView::SizeColumns() {
  const QFontMetrics text(grid_->font());
  const QFontMetrics glyph(glyphFont_);
  // Room for a text drawn 2 pixels in (or centred with 2 spare on each side).
  auto room = [](const QFontMetrics& m, const QStringList& texts) {
    int w = 0;
    // Some glyphs reach beyond their advance width, so the larger of advance and drawn extent
    // counts.
    for (const QString& t : texts) w = std::max({w, m.horizontalAdvance(t), m.boundingRect(t).right() + 1});
    return w + 4;
  };
  auto texts = [](int col) {
    QStringList list;
    for (const std::string& t : CardGridModel::ColumnTexts(col)) list << QString::fromStdString(t);
    return list;
  };
  const std::array<int, CardGridModel::kColumns> need = {
      std::max(room(text, texts(0)), room(glyph, {GlyphText(CardGridModel::BoxGlyph(true), glyphFont_),
                                                  GlyphText(CardGridModel::BoxGlyph(false), glyphFont_)})),
      room(text, texts(1)), room(text, texts(2)), room(text, texts(3))};
  // Polishing applies the final style and font first, so the metrics read next are the ones the
  // grid will be drawn with.
  grid_->ensurePolished();
  const int scrollBar = grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_->verticalScrollBar());
  // The scroll bar's width is set aside even while it is hidden, so its appearance does not cover
  // the last column.
  const int viewport = grid_->width() - 2 * grid_->frameWidth() - scrollBar;
  const std::array<int, CardGridModel::kColumns> laid = {grid_->ColWidth(0), grid_->ColWidth(1), grid_->ColWidth(2),
                                                         grid_->ColWidth(3)};
  const std::array<int, CardGridModel::kColumns> fitted = CardGridModel::FittedWidths(laid, need, viewport);
  for (int col = 0; col < CardGridModel::kColumns; ++col) grid_->SetColWidth(col, fitted[col]);
}

}  // namespace velt
