#pragma once
// The UI-thread interface over Qt's event loop: the queue runs as a queued
// call on the thread of the application object.
#include <QObject>

#include "tools/ui_thread.h"

namespace velt {

class QtUiThread final : public UiThread {
 public:
  QtUiThread();
  ~QtUiThread() override;
  bool IsUiThread() const override;

 private:
  void Wake() override;
  QObject* receiver_;  // lives on the UI thread
};

}  // namespace velt
