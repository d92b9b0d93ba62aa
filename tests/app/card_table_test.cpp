// The card table: texts, colours, the progress bar, clicks, Add.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/window_fixture.h"
#include "engine/card_texts.h"

using namespace velt;
using namespace velt::testing;

namespace {

// Draws one cell into an image of its own.
QImage Cell(Window& w, int col, int row) {
  const QRect rect = w.form.GridVelt->CellRect(col, row);
  QImage img(rect.right() + 5, rect.bottom() + 5, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(w.form.GridVelt->font());
  w.form.CardGrid->DrawCell(col, row, rect, p);
  return img;
}

int Count(const QImage& img, const QRect& area, QRgb colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += img.pixel(x, y) == colour;
  return n;
}

// Darkest pixel: what colour the text was drawn in (anti-aliasing aside).
bool HasPixel(const QImage& img, QRgb colour) { return Count(img, img.rect(), colour) > 0; }

}  // namespace

TEST(CardTable, CentredX) {
  const QFont f("DejaVu Sans", 8);
  const QFontMetrics m(f);
  const QRect r(10, 0, 100, 19);
  EXPECT_EQ(CardGridView::CentredX(r, "abc", m), 10 + (100 - m.horizontalAdvance("abc")) / 2);
  EXPECT_EQ(CardGridView::CentredX(r, QString(60, 'W'), m), 10 + (100 - m.horizontalAdvance(QString(60, 'W'))) / 2);
  EXPECT_LT(CardGridView::CentredX(r, QString(60, 'W'), m), 10) << "a wider text starts left of the cell";
}

TEST(CardTable, TextsColoursAndProgress) {
  Window w;
  w.window.FormShow();
  ASSERT_EQ(w.window.Firmware().Image()->Records.size(), 1568u);
  TCard& c = w.Card(3);
  c.Present = 1;
  c.Kind = CardKind::Ours;
  c.VersionText = "v 1.01";
  c.AppDate = "12-05-2009";
  ASSERT_TRUE(w.window.ListFoundCards());
  EXPECT_EQ(w.RowAddress(1), 3);

  // An empty row is white and nothing else.
  EXPECT_EQ(Count(Cell(w, 2, 2), w.form.GridVelt->CellRect(2, 2), qRgb(255, 255, 255)),
            w.form.GridVelt->CellRect(2, 2).width() * w.form.GridVelt->CellRect(2, 2).height());

  // Progress: 392 of 1568 lines is 25 percent and a quarter of the bar.
  c.Status = 29;
  c.LinesDone = 392;
  QImage img = Cell(w, 3, 1);
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(3), "Firmware updating 25%");
  const QRect inner = w.form.GridVelt->CellRect(3, 1).adjusted(2, 2, -2, -2);
  const int quarter = inner.width() / 4;
  const int y = inner.top() + 1;
  EXPECT_EQ(img.pixel(inner.left() + 1, y), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(inner.left() + quarter - 2, y), qRgb(0, 255, 0));
  EXPECT_NE(img.pixel(inner.left() + quarter + 2, y), qRgb(0, 255, 0));
  EXPECT_TRUE(HasPixel(img, qRgb(0, 0, 255))) << "blue frame and text";

  // No line acknowledged yet: text at the left, no bar, StatusText kept.
  c.LinesDone = 0;
  img = Cell(w, 3, 1);
  EXPECT_FALSE(HasPixel(img, qRgb(0, 255, 0)));
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(3), "Firmware updating 25%");

  // A failure names the last stage drawn, in red.
  c.Status = 22;
  Cell(w, 3, 1);
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(3), "Memory clearing");
  c.Status = 2;
  img = Cell(w, 3, 1);
  EXPECT_TRUE(HasPixel(img, qRgb(255, 0, 0)));
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(3), "Memory clearing");

  // Another type: grey address, blue state text.
  c.Kind = CardKind::Other;
  c.Status = 36;
  EXPECT_TRUE(HasPixel(Cell(w, 1, 1), qRgb(128, 128, 128)));
  EXPECT_FALSE(HasPixel(Cell(w, 1, 1), qRgb(0, 0, 0)));
  Cell(w, 3, 1);
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(3), "Updating completed");

  // A card found only in its boot loader.
  c.Kind = CardKind::None;
  c.Status = 0;
  c.VersionText = "---";
  c.Erased = true;
  Cell(w, 3, 1);
  EXPECT_EQ(w.window.Model().Grid().ShownStateText(3), "No firmware");
}

TEST(CardTable, ClicksToggleOnlyTheBoxInTheAllowedStates) {
  Window w;
  w.window.FormShow();
  w.Card(2).Present = 1;
  w.Card(2).Kind = CardKind::Ours;
  w.Card(5).Present = 1;
  w.Card(5).Kind = CardKind::Other;
  w.window.ListFoundCards();
  auto click = [&](int col, int row) {
    const QRect r = w.form.GridVelt->CellRect(col, row);
    w.form.CardGrid->MouseDown(Qt::LeftButton, r.center().x(), r.center().y());
  };
  w.window.SetState(4);
  click(0, 1);
  EXPECT_EQ(w.Card(2).Selected, 1);
  click(2, 1);
  EXPECT_EQ(w.Card(2).Selected, 1) << "only column 0";
  click(0, 2);
  EXPECT_EQ(w.Card(5).Selected, 0) << "never a card of another type";
  for (uint8_t s : {2, 3, 9, 13, 20, 36}) {
    w.window.Model().AssignState(s);
    click(0, 1);
    EXPECT_EQ(w.Card(2).Selected, 1) << int(s);
  }
  w.window.Model().AssignState(37);
  click(0, 1);
  EXPECT_EQ(w.Card(2).Selected, 0);
}

// What became of a card shows as soon as the window shows the update
// stopped, and as the engine decided it once its steps have ended (a card
// may have gone a step on meanwhile). A No to the events question keeps the
// written card's events.
TEST(CardTable, TheOutcomesWhenTheUpdateStopsThenTheEnginesOnceItsStepsHaveEnded) {
  Window w;
  w.window.FormShow();
  TickAsOurs(w.window.Engine(), 3);
  w.Card(3).VersionText = "v 1.01";
  w.window.ListFoundCards();
  auto text = [&] { return w.window.Cell(3, 1, w.window.Snapshot()).Text; };
  w.window.SetState(14);
  w.Card(3).Status = 29, w.Card(3).LinesDone = 11, w.Card(3).Erased = true;
  w.window.SetState(29);
  w.boxes.answer = true;  // "Terminate updating?"
  w.window.ButStopClick();
  ASSERT_EQ(w.window.Model().State(), 1);
  EXPECT_EQ(w.window.Model().Grid().Outcome(3), CardResult::NoFirmware);
  EXPECT_EQ(text(), "No firmware: update it again");
  // Its last line was acknowledged before the steps ended.
  UpdateEnd end;
  end.How = ProcessEnd::Interrupted;
  end.Outcomes[3] = {CardResult::NotUpdated, 11, true};
  EXPECT_TRUE(w.window.UpdateEnded(end)) << "the cards it left updated are read back";
  EXPECT_EQ(w.window.Model().Grid().Outcome(3), CardResult::NotUpdated);
  EXPECT_EQ(text(), "Not updated");

  // Written, waiting for a quiet bus when the question comes.
  w.window.SetState(14);
  w.Card(3).Status = 33, w.Card(3).Erased = false;
  w.window.SetState(33);
  w.boxes.answer = false;
  EXPECT_FALSE(w.window.AskEventsQuestion());
  ASSERT_EQ(w.window.Model().State(), 1);
  EXPECT_EQ(w.window.Model().Grid().Outcome(3), CardResult::UpdatedEventsKept);
  EXPECT_EQ(text(), "Updating completed");
}

TEST(CardTable, AddPutsAManualCardInTheFirstFreeRow) {
  Window w;
  w.window.FormShow();
  w.Card(1).Present = 1;
  w.window.ListFoundCards();
  w.form.ButProg->setEnabled(false);
  w.form.SpinEdit1->setValue(1);
  w.window.ButDodajClick(w.form.SpinEdit1->value());
  EXPECT_EQ(w.Card(1).VersionText, "");
  EXPECT_FALSE(w.form.ButProg->isEnabled());
  w.form.SpinEdit1->setValue(9);
  w.window.ButDodajClick(w.form.SpinEdit1->value());
  EXPECT_EQ(w.Card(9).VersionText, "Manual");
  EXPECT_EQ(w.Card(9).Selected, 1);
  EXPECT_EQ(w.Card(9).Kind, CardKind::Ours);
  EXPECT_EQ(w.RowAddress(2), 9);
  EXPECT_TRUE(w.form.ButProg->isEnabled());
  // A second listing clears the rows first: no card shows twice.
  w.Card(9).Present = 0;
  w.window.ListFoundCards();
  EXPECT_EQ(w.RowAddress(2), -1);
}

namespace {
// Draws one cell unclipped, with room around it, and tells whether any ink
// fell outside the cell: what the grid's clipping would cut off.
bool InkOutside(Window& w, int col, int row, std::string* what) {
  const int m = 40;
  const QRect rect = w.form.GridVelt->CellRect(col, row);
  QImage img(rect.width() + 2 * m, rect.height() + 2 * m, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.translate(m - rect.left(), m - rect.top());
    p.setFont(w.form.GridVelt->font());
    w.form.CardGrid->DrawCell(col, row, rect, p);
  }
  const QRect inside(m, m, rect.width(), rect.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (!inside.contains(x, y) && img.pixel(x, y) != qRgb(255, 255, 255)) {
        *what = "ink at " + std::to_string(x - m) + "," + std::to_string(y - m) + " of a cell " +
                std::to_string(rect.width()) + " by " + std::to_string(rect.height());
        return true;
      }
  return false;
}
}  // namespace

// Whatever fonts the machine has (the window falls back from MS Sans Serif),
// every text the table draws stays inside its cell, and the columns inside
// the grid.
TEST(CardTable, EveryTextFitsItsCell) {
  Window w;
  w.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.form));
  TStringGrid& grid = *w.form.GridVelt;
  const QRect last = grid.CellRect(grid.ColCount() - 1, 0);
  EXPECT_LE(last.right(), grid.viewport()->width() - 1) << "the last column runs out of the grid";

  std::string what;
  for (int col = 0; col < grid.ColCount(); ++col)
    EXPECT_FALSE(InkOutside(w, col, 0, &what)) << "header " << col << ": " << what;

  TCard& c = w.Card(15);
  c.Present = 1;
  c.Kind = CardKind::Ours;
  c.VersionText = "v 1.01";
  c.AppDate = "12-05-2009";
  ASSERT_TRUE(w.window.ListFoundCards());
  const int total = static_cast<int>(w.window.Firmware().Image()->Records.size());
  for (int selected : {0, 1}) {
    c.Selected = static_cast<uint8_t>(selected);
    EXPECT_FALSE(InkOutside(w, 0, 1, &what)) << "box " << selected << ": " << what;
  }
  EXPECT_FALSE(InkOutside(w, 1, 1, &what)) << "address 15: " << what;
  for (const char* version : {"v 1.01", "v 8.88", "---", "Manual"}) {
    c.VersionText = version;
    c.AppDate = version[0] == 'v' ? "12-05-2009" : "";  // a search clears it; an added card has none
    EXPECT_FALSE(InkOutside(w, 2, 1, &what)) << version << ": " << what;
  }
  struct State {
    uint8_t status;
    int linesDone;
  } states[] = {{0, 0}, {15, 0}, {22, 0}, {23, 0}, {27, 0}, {28, 1}, {29, total - 1}, {29, total},
                {31, 0}, {34, 0}, {35, 0}, {36, 0}};
  c.VersionText = "---";
  c.Erased = true;  // "No firmware"
  for (const State& s : states) {
    c.Status = s.status;
    c.LinesDone = s.linesDone;
    EXPECT_FALSE(InkOutside(w, 3, 1, &what)) << int(s.status) << " " << s.linesDone << ": " << what;
    const std::string drawn = w.window.Model().Grid().ShownStateText(15);
    c.Status = 2;  // the failure names what was drawn last
    EXPECT_FALSE(InkOutside(w, 3, 1, &what)) << "Error! " << drawn << ": " << what;
  }
}
