#pragma once
// The main window as Qt shows it: its controls, laid out, drawing what the
// window controller asks and handing it the operator's clicks, keys and the
// timers' ticks. The card table is drawn by its own view.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>

#include "app/model/window_controller.h"
#include "app/model/window_view.h"
#include "app/qt/about.h"
#include "app/qt/card_grid_view.h"
#include "app/qt/dialogs.h"
#include "app/qt/elided_label.h"
#include "app/qt/form2.h"
#include "app/qt/string_grid.h"

namespace velt {

class TForm1 : public QWidget, public WindowView {
 public:
  explicit TForm1(Dialogs& Boxes, QWidget* Parent = nullptr);
  ~TForm1() override;

  // Wires the controller, the log window and the About window.
  void Attach(WindowController& Controller, TForm2* Log, TFAbout* About);

  // WindowView.
  VELT_WINDOW_VIEW_OVERRIDES;

  // Controls, named as the window's parts.
  QFrame *Panel5, *Panel1, *Panel2, *Panel4;
  QPushButton *ButSzukaj, *ButProg, *ButStop, *Button4, *ButDodaj;
  QLabel *Label2, *Panel3, *Image3, *Label1, *StatusPanel0, *StatusPanel1;
  ElidedLabel* StatusPanel2;  // the image: version, build date, built in or the file
  QComboBox* ComboBox1;
  QToolButton* SpeedButton1;
  TStringGrid* GridVelt;
  QProgressBar* ProgressBar1;
  QSpinBox* SpinEdit1;
  QCheckBox* CheckSkipCurrent;  // "Skip current", beside Update
  std::unique_ptr<CardGridView> CardGrid;
  QFrame* StatusBar1;
  QTimer *Timer1, *Timer2;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void SetComboText(const QString& Text);
  void AddPorts(const std::vector<PortItem>& Items);
  // The port box's text changed: the device of the item it shows, if any.
  void PortTextChanged();
  void PortEntered();

  WindowController* controller_ = nullptr;
  Dialogs& boxes_;
  TForm2* log_ = nullptr;
  TFAbout* about_ = nullptr;
  QPixmap picture_;
  bool shown_ = false;
};

}  // namespace velt
