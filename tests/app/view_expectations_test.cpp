// The expectations every view of the window controller meets, against the
// Qt view.
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include "app/window_fixture.h"
#include "support/window_expectations.h"

using namespace velt;
using namespace velt::testing;

namespace {

class QtView : public ViewUnderTest {
 public:
  explicit QtView(std::vector<std::string> Args) : w_(std::move(Args)) {}
  WindowController& Controller() override { return w_.window; }
  void Show() override {
    w_.form.show();
    w_.form.activateWindow();
  }
  bool RunUntil(const std::function<bool()>& Done, int Ms) override { return Window::Until(Done, Ms); }
  bool SearchPanelVisible() override { return w_.form.Panel2->isVisible(); }
  int SearchBarPosition() override { return w_.form.ProgressBar1->value(); }
  std::vector<Box> Messages() override {
    std::vector<Box> boxes;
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
      const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
      texts.push_back({b->objectName().toStdString(), b->text().toStdString(),
                       b->fontMetrics().horizontalAdvance(b->text()), contents.width()});
    }
    for (QLabel* l : w_.form.findChildren<QLabel*>()) {
      if (l->text().isEmpty()) continue;
      const int room = l->contentsRect().width() - 2 * l->margin() - std::max(l->indent(), 0) -
                       (l == w_.form.StatusPanel2 ? 4 : 0);  // the elided panel keeps 2 pixels each side
      texts.push_back({l->objectName().toStdString(), l->text().toStdString(),
                       l->fontMetrics().horizontalAdvance(l->text()), room});
    }
    return texts;
  }

 private:
  Window w_;
};

const ViewFactory kQt = [](std::vector<std::string> Args) { return std::make_unique<QtView>(std::move(Args)); };

}  // namespace

TEST(QtViewExpectations, TheSearchProgressMoves) { ExpectTheSearchProgressMoves(kQt); }

TEST(QtViewExpectations, ABadCommandLinePortIsSaidAtOnce) {
  ExpectABadCommandLinePortIsSaidAtOnce(kQt, "/dev/ttyVELTNONE9");
}

TEST(QtViewExpectations, NoTextIsClipped) { ExpectNoTextClipped(kQt); }
