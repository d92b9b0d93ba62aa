/*
 * Shows modal boxes for messages and questions; each call returns only once the operator has
 * answered, with carriage returns turned into line feeds beforehand.
 */
#include "app/qt/dialogs.h"

#include <QMessageBox>

namespace velt {

QString WithLineBreaks(const QString& Text) {
  QString t = Text;
  return t.replace(QChar('\r'), QChar('\n'));
}

void Dialogs::Message(QWidget* Parent, const QString& Text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, WithLineBreaks(Text), QMessageBox::Ok, Parent);
  box.exec();
}

bool Dialogs::Question(QWidget* Parent, const QString& Text) {
  QMessageBox box(QMessageBox::Information, kQuestionTitle, WithLineBreaks(Text), QMessageBox::Yes | QMessageBox::No,
                  Parent);
  box.setDefaultButton(QMessageBox::No);
  // Anything but Yes, Escape included, gives false.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace velt
