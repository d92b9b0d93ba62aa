#pragma once
// The main window as Qt shows it: its controls, laid out, showing what the
// window model decides (process states, buttons, timers, the deferred
// message) and handing it the operator's clicks and the timers' ticks. The
// card table is drawn by its own view.
#include <QComboBox>
#include <string>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/qt/about.h"
#include "app/qt/card_grid_view.h"
#include "app/qt/dialogs.h"
#include "app/qt/elided_label.h"
#include "app/qt/form2.h"
#include "app/model/window_model.h"
#include "app/qt/string_grid.h"
#include "engine/engine_host.h"
#include "firmware/firmware.h"
#include "serial/port_list.h"

namespace velt {

class TDataModule;

class TForm1 : public QWidget, public EngineHost, public MessageSink {
 public:
  explicit TForm1(Dialogs& Boxes, QWidget* Parent = nullptr);
  ~TForm1() override;

  // Start-up: command line, image; false when the program must end.
  bool FormCreate(const std::vector<std::string>& Args);
  void FormShow();
  void SetCaptions();
  // Wires the log window, the engine's port and engine, and the About window.
  void Attach(TForm2* Log, TDataModule* Data, TFAbout* About);

  // What the window decides.
  WindowModel& Model() { return model_; }
  const WindowModel& Model() const { return model_; }

  // Process states.
  void SetState(uint8_t N) override;
  uint8_t GetState() const { return model_.State(); }
  void FillPortList();
  // The port list made again as the selector opens; the text and the port
  // picked stay.
  void RefreshPortList();
  void StartElapsedTimer();

  // Handlers.
  void ComboBox1Change();
  // Enter in the selector: a typed port is tried as a picked one is.
  void TypedPortEntered();
  void ButSzukajClick();
  void ButProgClick();
  void ButStopClick();
  void SpeedButton1Click();
  void Button4Click();
  void Timer1Timer();
  void Timer2Timer();
  void ButDodajClick();
  // Clears the cards' statuses and lists the present ones into the table;
  // true when one is of our kind.
  bool ListFoundCards();
  void ShowPendingMessage();

  // EngineHost and the loader's message box.
  void LogLine(const std::string& Line) override;
  bool AskEventsQuestion() override;
  void ShowMessage(const std::string& Text) override;

  // Port list source (tests give their own).
  std::function<std::vector<PortInfo>()> PortLister = [] { return ListSerialPorts(); };

  // Fields.
  std::string FirmwareFile;
  TFirmHeader Header;
  QDateTime StartTime;
  QString MessageOnScreen;
  std::string PreselectPort;  // from C=
  std::unique_ptr<TFirmWare> Firmware;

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
  std::unique_ptr<CardGridView> CardGrid;
  QFrame* StatusBar1;
  QTimer *Timer1, *Timer2;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void StopPath();
  void Apply(const StateActions& Actions);
  void ShowEnabled();
  void SetComboText(const QString& Text);
  void AddPorts();
  // The port's trial opening and its log lines, picked or typed.
  void TryPort(const std::string& Device);
  void ShowImagePanel();
  void OnIdle();
  TCards Snapshot() const { return cards_ ? cards_->Snapshot() : TCards{}; }

  WindowModel model_;
  CardTable* cards_ = nullptr;  // the engine's
  Dialogs& boxes_;
  TForm2* log_ = nullptr;
  TDataModule* data_ = nullptr;
  TFAbout* about_ = nullptr;
  QPixmap picture_;
  bool shown_ = false;
  bool idleInstalled_ = false;
  bool idleScheduled_ = false;
  bool messageOpen_ = false;
};

}  // namespace velt
