#pragma once
// The program's message boxes: plain ones titled with the application title,
// and Yes/No questions titled "Warning" with No as the default. A carriage
// return in a text is a line break.
#include <QString>

#include "app/model/window_texts.h"

class QMessageBox;
class QWidget;

namespace velt {

// kApplicationTitle is the title of the plain message boxes. It is not made
// the application's display name: Qt would append that to every window
// title.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Message(QWidget* Parent, const QString& Text);
  virtual bool Question(QWidget* Parent, const QString& Text);
  // The open question closes as its No closes it.
  virtual void CloseQuestion();

 private:
  QMessageBox* question_ = nullptr;
};

QString WithLineBreaks(const QString& Text);

}  // namespace velt
