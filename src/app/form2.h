#pragma once
// The diagnostic log window: one line per trace, in call order, from any
// thread; "CLS" clears it.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "app/model/log_queue.h"
#include "tools/ui_thread.h"

namespace velt {

class TForm2 : public QWidget {
 public:
  TForm2(UiThread& Ui, QWidget* Parent = nullptr);

  // Appends a line; callable from any thread. Lines reach the text area on
  // the UI thread, in the order of the calls.
  void LogLine(const std::string& Line);
  void Button1Click();
  QStringList Lines() const;

  QPlainTextEdit* Memo1;
  QPushButton* Button1;

 private:
  void Flush();
  UiThread& ui_;
  LogQueue queue_;
};

}  // namespace velt
