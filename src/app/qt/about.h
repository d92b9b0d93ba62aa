#pragma once
// The About window: the loaded image's version, date and origin, then the
// program's own version. A press on it, Escape or Enter closes it.
#include <QKeyEvent>
#include <QListWidget>
#include <QWidget>

#include "firmware/firmware.h"

namespace velt {

class TFAbout : public QWidget {
 public:
  TFAbout(const TFirmWare& Firmware, QWidget* Parent = nullptr);
  void FormShow();
  QListWidget* ListBox1;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  static bool ClosingKey(const QKeyEvent* e);
  const TFirmWare& firmware_;
};

}  // namespace velt
