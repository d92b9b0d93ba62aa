// The expectations every view of the window controller meets, against the
// Qt view.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "app/window_fixture.h"
#include "support/window_expectations.h"

using namespace velt;
using namespace velt::testing;

namespace {

// Drives the real Qt widgets for the shared expectations: input goes in as key and mouse events,
// and results are read back from the widgets, the controller and the recorded message boxes.
// Building it already runs FormCreate with the arguments, so messages about them may be recorded
// before Show. Log lines and repaints arrive paced through the event loop, so methods that depend
// on them wait with Until or qWait before they read.
class QtView : public ViewUnderTest {
 public:
  explicit QtView(std::vector<std::string> Args) : w_(std::move(Args)) {}
  WindowController& Controller() override { return w_.window; }
  void Show() override {
    w_.form.show();
    w_.form.activateWindow();
  }
  // The keyboard goes to the active window: it is made active first.
  void Activate() {
    // Activation is only requested in Show and is granted later by the window system, so the
    // events must run until it has come.
    if (!w_.form.isActiveWindow()) Window::Until([&] { return w_.form.isActiveWindow(); }, 5000);
  }
  bool RunUntil(const std::function<bool()>& Done, int Ms) override { return Window::Until(Done, Ms); }
  bool SearchPanelVisible() override { return w_.form.Panel2->isVisible(); }
  int SearchBarPosition() override { return w_.form.ProgressBar1->value(); }
  std::vector<Box> Messages() override {
    std::vector<Box> boxes;
    // Message appends to both lists together, so one index fits both; at() throws should they ever
    // get out of step.
    for (qsizetype i = 0; i < w_.boxes.messages.size(); ++i)
      boxes.push_back({w_.boxes.messages[i].toStdString(), w_.boxes.ownerActive.at(static_cast<size_t>(i))});
    return boxes;
  }
  std::vector<TextRoom> Texts() override {
    std::vector<TextRoom> texts;
    for (QPushButton* b : w_.form.findChildren<QPushButton*>()) {
      QStyleOptionButton option;
      option.initFrom(b);
      option.text = b->text();
      // The style is asked for the room inside the button's frame, as the caption must fit there
      // and not just within the button's outer width.
      const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
      texts.push_back({b->objectName().toStdString(), b->text().toStdString(),
                       b->fontMetrics().horizontalAdvance(b->text()), contents.width()});
    }
    for (QLabel* l : w_.form.findChildren<QLabel*>()) {
      if (l->text().isEmpty()) continue;
      // A label's indent is negative when unset and must not add room, hence the max. With a
      // contents width of 200, a margin of 2 and no indent, 196 pixels are left, or 192 for
      // StatusPanel2.
      const int room = l->contentsRect().width() - 2 * l->margin() - std::max(l->indent(), 0) -
                       (l == w_.form.StatusPanel2 ? 4 : 0);  // the elided panel keeps 2 pixels each side
      texts.push_back({l->objectName().toStdString(), l->text().toStdString(),
                       l->fontMetrics().horizontalAdvance(l->text()), room});
    }
    return texts;
  }

  // Enter is the main keyboard's Return key; Qt's Key_Enter is the one on the keypad. A Key added
  // without an entry here makes at() throw.
  static Qt::Key QtKey(Key K) {
    static const std::map<Key, Qt::Key> keys = {
        {Key::Tab, Qt::Key_Tab},       {Key::Up, Qt::Key_Up},         {Key::Down, Qt::Key_Down},
        {Key::Space, Qt::Key_Space},   {Key::PageUp, Qt::Key_PageUp}, {Key::PageDown, Qt::Key_PageDown},
        {Key::Home, Qt::Key_Home},     {Key::End, Qt::Key_End},       {Key::Enter, Qt::Key_Return},
        {Key::Escape, Qt::Key_Escape}};
    return keys.at(K);
  }
  void Press(Key K) override {
    Activate();
    // Read after Activate, because the application has a focus widget only while one of its
    // windows is active. With none, the form itself gets the key.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &w_.form, QtKey(K));
  }
  void PressAlt(char Letter) override {
    Activate();
    QWidget* target = QApplication::focusWidget();
    // Qt's letter keys follow each other as the capitals do: 's' becomes 'S', 18 after 'A', which
    // is Key_S. This holds for A to Z only.
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (std::toupper(static_cast<unsigned char>(Letter)) - 'A'));
    QTest::keyClick(target ? target : &w_.form, key, Qt::AltModifier);
  }
  bool TableHasKeyboard() override { return w_.form.GridVelt->hasFocus(); }
  int TableVisibleRows() override { return w_.form.GridVelt->VisibleRows(); }
  int TableTopRow() override { return w_.form.GridVelt->TopRow(); }
  bool ButtonHasKeyboard(Button B) override {
    // Every value other than About is answered for Button4, so a new Button needs its own case
    // here.
    return B == Button::About ? w_.form.SpeedButton1->hasFocus() : w_.form.Button4->hasFocus();
  }
  bool AboutVisible() override { return w_.about->isVisible(); }
  bool LogVisible() override { return w_.log.isVisible(); }
  void PressInAbout(Key K) override {
    // The window's own focus widget is asked, not the application's: it is known even while the
    // About window is not the active one.
    QWidget* target = w_.about->focusWidget();
    QTest::keyClick(target ? target : w_.about.get(), QtKey(K));
  }
  LogParts ResizeLog(int Width, int Height) override {
    TForm2& log = w_.log;
    log.show();
    // The lines are added only once, so later calls resize the same text. They are there to
    // overfill the memo, so that the scroll bar has something to scroll.
    if (log.Lines().size() < 300)
      for (int i = 0; i < 300; ++i) log.LogLine("RX: 0" + std::to_string(i));
    log.resize(Width, Height);
    // The log appends in paced batches, so the lines are not all in the document when LogLine
    // returns.
    Window::Until([&] { return log.Memo1->document()->lineCount() >= 300; }, 5000);
    QTest::qWait(50);  // laid out at the new size
    auto area = [](const QRect& r) { return Area{r.left(), r.top(), r.width(), r.height()}; };
    const QScrollBar* bar = log.Memo1->verticalScrollBar();
    return {log.windowTitle().toStdString(), area(log.rect()), area(log.Memo1->geometry()),
            area(log.Button1->geometry()), bar->isVisible() && bar->maximum() > bar->minimum()};
  }
  // The clicks go to the widgets and not to the controller's handlers, so a disabled button does
  // nothing, as for the operator.
  void ClickAbort() override { QTest::mouseClick(w_.form.ButStop, Qt::LeftButton); }
  void ClickUpdate() override { QTest::mouseClick(w_.form.ButProg, Qt::LeftButton); }
  void ClickSearch() override { QTest::mouseClick(w_.form.ButSzukaj, Qt::LeftButton); }
  void ClickSkipCurrent() override { QTest::mouseClick(w_.form.CheckSkipCurrent, Qt::LeftButton); }
  // Holds for every later question until it is changed, but only while no WhileAsked function is
  // set; that function's result comes first.
  void Answer(bool Yes) override { w_.boxes.answer = Yes; }
  std::vector<std::string> Questions() override {
    std::vector<std::string> asked;
    for (const QString& q : w_.boxes.questions) asked.push_back(q.toStdString());
    return asked;
  }
  // During runs while the question counts as open, and its result is the answer. A close by the
  // window is only recorded and does not end During, which must return by itself.
  void WhileAsked(std::function<bool(const std::string&)> During) override { w_.boxes.whileOpen = std::move(During); }
  int MostBoxesOpen() override { return w_.boxes.mostOpen; }
  // Each new question clears the flag, so it speaks of the latest one only.
  bool QuestionClosedByWindow() override { return w_.boxes.closeAsked; }
  int LogRowsOf(const std::string& Line) override {
    QTest::mouseClick(w_.form.Button4, Qt::LeftButton);
    w_.log.LogLine(Line);
    const QString text = QString::fromStdString(Line);
    Window::Until([&] { return w_.log.Memo1->document()->lastBlock().text() == text; }, 5000);
    QTest::qWait(50);  // laid out at the window's width
    const QTextBlock last = w_.log.Memo1->document()->lastBlock();
    // 0 means that the line did not arrive or has no layout, so it cannot be mistaken for a line
    // that fits on one row. The text is compared again because the wait above may have run out.
    return last.text() == text && last.layout() ? last.layout()->lineCount() : 0;
  }
  std::string NoSuchPort() override { return "/dev/ttyVELTNONE9"; }
  void Screenshot(const std::string& Name) override {
    if (!qEnvironmentVariableIsSet("VELT_SCREENSHOTS")) return;
    // Repaints may still be waiting for their interval; this draws the table at once, so that the
    // picture shows its present state.
    w_.form.GridVelt->viewport()->repaint();
    w_.form.grab().save(qEnvironmentVariable("VELT_SCREENSHOTS") + "/" + QString::fromStdString(Name) + ".png");
  }

 private:
  // Its destructor shuts the engine down, closes the port and waits up to 5 s for the threads to
  // end, so that one test's threads do not run on into the next.
  Window w_;
};

// The expectations get a factory and not a view, so that each can choose the command line and
// build a fresh window with it.
const ViewFactory kQt = [](std::vector<std::string> Args) { return std::make_unique<QtView>(std::move(Args)); };

}  // namespace

TEST(QtViewExpectations, TheSearchProgressMoves) { ExpectTheSearchProgressMoves(kQt); }

TEST(QtViewExpectations, ABadCommandLinePortIsSaidAtOnce) {
  // The same path as NoSuchPort gives; the two must be changed together.
  ExpectABadCommandLinePortIsSaidAtOnce(kQt, "/dev/ttyVELTNONE9");
}

TEST(QtViewExpectations, NoTextIsClipped) { ExpectNoTextClipped(kQt); }

TEST(QtViewExpectations, OutcomesStayAfterAnAbortedUpdate) { ExpectOutcomesStayAfterAnAbortedUpdate(kQt); }

TEST(QtViewExpectations, OneBoxAtATime) { ExpectOneBoxAtATime(kQt); }

TEST(QtViewExpectations, UpdateWithNothingTickedStartsNothing) { ExpectUpdateWithNothingTickedStartsNothing(kQt); }

TEST(QtViewExpectations, TheLogWrapsLongLines) { ExpectTheLogWrapsLongLines(kQt); }

TEST(QtViewExpectations, TheTableWorksFromTheKeyboard) { ExpectTheTableWorksFromTheKeyboard(kQt); }

TEST(QtViewExpectations, AProcessThatCannotStartSaysWhy) { ExpectAProcessThatCannotStartSaysWhy(kQt); }

TEST(QtViewExpectations, AnUnconfirmedRestartIsNoSuccess) { ExpectAnUnconfirmedRestartIsNoSuccess(kQt); }

TEST(QtViewExpectations, ASecondUpdateStartsFromCleanCells) { ExpectASecondUpdateStartsFromCleanCells(kQt); }

TEST(QtViewExpectations, ABadImageIsNamedWithWhy) { ExpectABadImageIsNamedWithWhy(kQt, "/tmp"); }

TEST(QtViewExpectations, SkipCurrentLeavesCurrentCardsOut) { ExpectSkipCurrentLeavesCurrentCardsOut(kQt); }

TEST(QtViewExpectations, TheLogFollowsItsSize) { ExpectTheLogFollowsItsSize(kQt); }

TEST(QtViewExpectations, EnterPressesButtonsAndTheAboutClosesOnItsKeys) {
  ExpectEnterPressesButtonsAndTheAboutClosesOnItsKeys(kQt);
}

TEST(QtViewExpectations, TheTableStaysWithinItsRows) { ExpectTheTableStaysWithinItsRows(kQt); }

TEST(QtViewExpectations, AltPressesTheMainButtons) { ExpectAltPressesTheMainButtons(kQt); }
