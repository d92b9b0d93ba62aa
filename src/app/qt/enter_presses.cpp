#include "app/qt/enter_presses.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace velt {

namespace {
class EnterFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (E->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(E)->key();
    auto* button = qobject_cast<QAbstractButton*>(Watched);
    if (!button || (key != Qt::Key_Return && key != Qt::Key_Enter) || !button->isEnabled()) return false;
    button->click();
    return true;
  }
};
}  // namespace

void EnterPressesButtons(QWidget& Window) {
  auto* filter = new EnterFilter(&Window);
  for (QAbstractButton* b : Window.findChildren<QAbstractButton*>()) b->installEventFilter(filter);
}

}  // namespace velt
