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
  question_ = &box;
  const bool yes = box.exec() == QMessageBox::Yes;
  question_ = nullptr;
  return yes;
}

void Dialogs::CloseQuestion() {
  if (question_) question_->done(QMessageBox::No);
}

}  // namespace velt
