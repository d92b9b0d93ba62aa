#pragma once
// A status bar panel whose text, when longer than the panel, is drawn cut
// short with "…" (its start, the most useful part, stays); its tool tip then
// shows the whole text. text() stays the whole text.
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace velt {

class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // What the panel shows at its present width.
  QString VisibleText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width());
  }
  // The tool tip: the whole text when it does not fit, else none.
  QString ToolTipText() const { return VisibleText() == text() ? QString() : text(); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);  // the frame; the text is drawn here
    QPainter p(this);
    p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, VisibleText());
  }
  bool event(QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return QLabel::event(e);
    const QString tip = ToolTipText();
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
    return true;
  }

 private:
  QRect TextRect() const { return contentsRect().adjusted(margin() + 2, 0, -margin() - 2, 0); }
};

}  // namespace velt
