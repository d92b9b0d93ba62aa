#pragma once
// The diagnostic log window: one line per trace, in call order, from any
// thread; "CLS" clears it; the text area and the button follow the window's
// size (log_layout.h). Lines reach the text area in batches, at most
// every 30 ms, so that a busy update does not cost the UI thread one append
// per line.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/model/log_queue.h"
#include "app/model/pacer.h"
#include "tools/ui_thread.h"

namespace velt {

class TForm2 : public QWidget {
 public:
  TForm2(UiThread& Ui, QWidget* Parent = nullptr);

  // Appends a line; callable from any thread. Lines reach the text area on
  // the UI thread, in the order of the calls, once the UI thread is free
  // and the last batch is 30 ms old.
  void LogLine(const std::string& Line);
  void Button1Click();
  // The log's lines, those still on their way included (UI thread).
  QStringList Lines();

  QPlainTextEdit* Memo1;
  QPushButton* Button1;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayOut();
  void FlushSoon();
  void Flush();
  UiThread& ui_;
  LogQueue queue_;
  Pacer pacer_;
  QElapsedTimer clock_;
  QTimer* paced_;
};

}  // namespace velt
