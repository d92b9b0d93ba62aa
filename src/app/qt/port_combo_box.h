#pragma once
// The port selector: BeforePopup runs each time its list is about to open,
// so that the list can be made again (an adapter plugged in after start
// appears).
#include <QComboBox>
#include <functional>

namespace velt {

class PortComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> BeforePopup;
  void showPopup() override {
    if (BeforePopup) BeforePopup();
    QComboBox::showPopup();
  }
};

}  // namespace velt
