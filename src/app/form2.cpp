/*
 * Gathers log lines from any thread in a queue and writes them to the text box on the UI thread.
 * Only the append that finds the queue empty arranges a Flush, which then shows whatever has
 * gathered by the time it runs.
 */
#include "app/form2.h"

namespace velt {

TForm2::TForm2(UiThread& Ui, QWidget* Parent) : QWidget(Parent), ui_(Ui) {
  setObjectName("Form2");
  setWindowTitle("Form2");
  setGeometry(176, 161, 870, 640);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(0, 0, 870, 640);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Button1 = new QPushButton("CLS", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(784, 3, 75, 25);
  Button1->raise();
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm2::LogLine(const std::string& Line) {
  if (!queue_.Append(Line)) return;  // a delivery is on its way
  // The posted call captures this, so the window must still exist when it runs.
  if (ui_.IsUiThread()) Flush();
  else ui_.Post([this] { Flush(); });
}

void TForm2::Flush() {
  for (const auto& l : queue_.Take()) Memo1->appendPlainText(QString::fromLatin1(l.data(), static_cast<int>(l.size())));
}

void TForm2::Button1Click() { Memo1->clear(); }

QStringList TForm2::Lines() const {
  const QString text = Memo1->toPlainText();
  // Splitting an empty text would give one empty line instead of none.
  return text.isEmpty() ? QStringList() : text.split('\n');
}

}  // namespace velt
