/*
 * Shows the loaded image's details and the program's version in a list that fills a small window.
 * The list is refilled from the firmware each time the window is shown. Because the list covers
 * the window, its mouse presses and keys are caught by an event filter, while keys that reach the
 * window itself take the same closing test.
 */
#include "app/qt/about.h"

#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTimeZone>

#include "app/model/about_lines.h"
#include "velt_version.h"

namespace velt {

// Firmware is kept by reference and read at every showing, so it must outlive this window.
TFAbout::TFAbout(const TFirmWare& Firmware, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), firmware_(Firmware) {
  setObjectName("FAbout");
  setWindowTitle("");
  setFixedSize(563, 186);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(0, 0, 563, 186);
  QFont f = font();
  f.setBold(true);
  ListBox1->setFont(f);
  ListBox1->setStyleSheet("QListWidget { background: rgb(192, 192, 192); }");
  // A scroll area's mouse presses arrive at its viewport, not at the list, hence two filters.
  ListBox1->viewport()->installEventFilter(this);
  ListBox1->installEventFilter(this);  // its keys
}

void TFAbout::showEvent(QShowEvent* e) {
  FormShow();
  // Centre minus centre gives the top left corner: on a 1920 by 1080 screen at the origin, (959,
  // 539) less (281, 92) is (678, 447).
  if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  QWidget::showEvent(e);
}

bool TFAbout::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress || (e->type() == QEvent::KeyPress && ClosingKey(static_cast<QKeyEvent*>(e)))) {
    close();
    // The event is consumed, so the list does not also act on the press or key that closed the
    // window.
    return true;
  }
  return QWidget::eventFilter(o, e);
}

bool TFAbout::ClosingKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

void TFAbout::keyPressEvent(QKeyEvent* e) {
  if (ClosingKey(e)) close();
  else QWidget::keyPressEvent(e);
}

void TFAbout::FormShow() {
  // Without this, a second showing would add its lines below the first.
  ListBox1->clear();
  TFirmHeader h;
  firmware_.GetHeader(h);
  const CivilDate d = DateTimeToCivil(UnixToDateTime(BuildSeconds(h)));
  const QString date = QLocale::system().toString(QDate(d.Year, static_cast<int>(d.Month), static_cast<int>(d.Day)),
                                                  QLocale::ShortFormat);
  for (const std::string& line : AboutLines(h, date.toStdString())) ListBox1->addItem(QString::fromStdString(line));
  // The program's own version, as --version of the command-line tools gives it.
  ListBox1->addItem(QString::fromStdString(ProgramVersionLine(kProjectVersion, kGitDescription)));
}

}  // namespace velt
