#include "app/qt/form2.h"

#include <QResizeEvent>

#include "app/model/log_layout.h"
#include "app/model/window_texts.h"
#include "app/qt/enter_presses.h"

namespace velt {

TForm2::TForm2(UiThread& Ui, QWidget* Parent) : QWidget(Parent), ui_(Ui) {
  setObjectName("Form2");
  setWindowTitle(kLogTitle);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Long lines wrap at the window's width, so that whole frames stay in sight.
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Button1 = new QPushButton("CLS", this);
  Button1->setObjectName("Button1");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  paced_ = new QTimer(this);
  paced_->setSingleShot(true);
  connect(paced_, &QTimer::timeout, this, [this] { Flush(); });
  clock_.start();
  EnterPressesButtons(*this);
  setMinimumSize(kLogMinWidth, kLogMinHeight);
  setGeometry(176, 161, 870, 640);
  LayOut();
}

void TForm2::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayOut();
}

void TForm2::LayOut() {
  const LogLayout l = LogWindowLayout(width(), height(), kLogButtonWidth, kLogButtonHeight, kLogMargin);
  Memo1->setGeometry(l.Text.Left, l.Text.Top, l.Text.Width, l.Text.Height);
  Button1->setGeometry(l.Clear.Left, l.Clear.Top, l.Clear.Width, l.Clear.Height);
}

void TForm2::LogLine(const std::string& Line) {
  if (!queue_.Append(Line)) return;  // a batch is on its way
  if (ui_.IsUiThread()) FlushSoon();
  else ui_.Post([this] { FlushSoon(); });
}

// Never at once: a line logged by a handler (the receive handler logs what
// arrives before it hands it to the engine) must not wait for the text area.
void TForm2::FlushSoon() {
  if (!paced_->isActive()) paced_->start(static_cast<int>(pacer_.Delay(clock_.elapsed())));
}

void TForm2::Flush() {
  paced_->stop();
  const std::vector<std::string> lines = queue_.Take();
  const qint64 began = clock_.elapsed();
  pacer_.Done(began);
  if (lines.empty()) return;
  QString text;
  for (const auto& l : lines) {
    if (!text.isEmpty()) text += '\n';
    text += QString::fromLatin1(l.data(), static_cast<int>(l.size()));
  }
  Memo1->appendPlainText(text);
  pacer_.Done(clock_.elapsed(), clock_.elapsed() - began);  // a slow append spaces the next ones out
}

void TForm2::Button1Click() {
  Flush();
  Memo1->clear();
}

QStringList TForm2::Lines() {
  Flush();
  const QString text = Memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

}  // namespace velt
