#pragma once
// The program's message boxes: plain ones titled with the application title,
// and Yes/No questions titled "Warning" with No as the default. A carriage
// return in a text is a line break.
#include <QString>

class QWidget;

namespace velt {

// The title of the plain message boxes. It is not made the application's
// display name: Qt would append that to every window title.
inline constexpr const char* kApplicationTitle = "FlashVelt1PE";

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Message(QWidget* Parent, const QString& Text);
  virtual bool Question(QWidget* Parent, const QString& Text);
};

QString WithLineBreaks(const QString& Text);

}  // namespace velt
