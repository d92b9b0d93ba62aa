#pragma once
// The main window "Form1" as a native Win32 window: its controls, laid out,
// showing what the window model decides (process states, buttons, timers,
// the deferred message) and handing it the operator's clicks and the timers'
// ticks. Controls carry the window's part names as their ids.
#include "app/win32/win32_api.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/model/window_model.h"
#include "app/win32/about_window.h"
#include "app/win32/card_grid.h"
#include "app/win32/log_window.h"
#include "app/win32/message_boxes.h"
#include "app/win32/picture.h"
#include "engine/engine_host.h"
#include "firmware/firmware.h"
#include "serial/port_list.h"

namespace velt {

class TDataModule;

// Control ids, by the window's part names.
enum ControlId : int {
  kButSzukaj = 101,
  kButProg,
  kButStop,
  kLabel2,
  kComboBox1,
  kSpeedButton1,
  kButton4,
  kPanel2,
  kPanel3,
  kProgressBar1,
  kSpinEdit1,
  kSpinEdit1Arrows,
  kButDodaj,
  kImage3,
  kLabel1,
  kStatusBar1,
};

class MainWindow : public EngineHost, public MessageSink {
 public:
  // Posted to the window: show the queued message; run the stop path.
  static constexpr UINT kShowPending = WM_APP + 10, kStopPath = WM_APP + 11;

  MainWindow(MessageBoxes& Boxes, std::span<const uint8_t> BuiltInImage);
  ~MainWindow() override;
  HWND Handle() const { return window_; }
  // A control by its id (those of the search panel included).
  HWND Control(int Id) const;

  // Start-up: command line, image; false when the program must end.
  bool FormCreate(const std::vector<std::string>& Args);
  // Wires the log window, the engine's port and engine, and the About window.
  void Attach(LogWindow* Log, TDataModule* Data, AboutWindow* About);
  // Shows the window: captions, then state 4 (and the port from C=).
  void Show();

  WindowModel& Model() { return model_; }
  const WindowModel& Model() const { return model_; }
  CardGrid& Grid() const { return *grid_; }

  void SetState(uint8_t N) override;
  void SetCaptions();
  void FillPortList();
  // The port list made again as the list opens; the text and the port
  // picked stay.
  void RefreshPortList();
  void ComboBox1Change(bool Picked);
  // Enter in the port box: a typed port is tried as a picked one is.
  void TypedPortEntered();
  void ButSzukajClick();
  void ButProgClick();
  void ButStopClick();
  void ButDodajClick();
  void Timer1Timer();
  void Timer2Timer();
  void ShowPendingMessage();

  // The keyboard as in a dialog, for the main window and the log window:
  // Tab between the enabled controls in their order, Space on a button,
  // arrows in the lists. True when Msg was taken (not to be dispatched).
  bool DialogKey(MSG* Msg);

  void LogLine(const std::string& Line) override;
  bool AskEventsQuestion() override;
  void ShowMessage(const std::string& Text) override;

  // Port list source (tests give their own).
  std::function<std::vector<PortInfo>()> PortLister = [] { return ListSerialPorts(); };
  // The device of each item of the port box, in list order.
  const std::vector<std::string>& PortDevices() const { return devices_; }

  // Closing the window ends the message loop (tests keep theirs).
  bool QuitOnClose = true;

  std::string FirmwareFile;
  TFirmHeader Header;
  std::string PreselectPort;  // from C=
  std::unique_ptr<TFirmWare> Firmware;

 private:
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  static LRESULT CALLBACK PortEditProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR Self);
  LRESULT OnMessage(UINT Msg, WPARAM W, LPARAM L);
  void Command(int Id, int Code);
  void CreateControls();
  void Apply(const StateActions& Actions);
  void ShowEnabled();
  void StopPath();
  void StartElapsedTimer();
  void SetStatusText(const std::string& Text);
  void AddPorts();
  // The port's trial opening and its log lines, picked or typed.
  void TryPort(const std::string& Device);
  // The item picked in the port box while the box shows its text; -1 when
  // none is, or the text was typed over it.
  int PickedItem() const;
  void PaintPicture(HDC Dc);
  TCards Snapshot() const;

  MessageBoxes& boxes_;
  std::span<const uint8_t> builtIn_;
  WindowModel model_;
  std::unique_ptr<CardGrid> grid_;
  Picture picture_;  // Image3's: the program's CARD_JPG, none in a test
  CardTable* cards_ = nullptr;
  LogWindow* log_ = nullptr;
  TDataModule* data_ = nullptr;
  AboutWindow* about_ = nullptr;
  HWND window_ = nullptr;
  HFONT font_ = nullptr, boldFont_ = nullptr, labelFont_ = nullptr;
  std::vector<std::string> devices_;
  std::chrono::steady_clock::time_point startTime_;
  bool timer1Running_ = false;
  bool messageOpen_ = false;
  bool showPosted_ = false;
  bool created_ = false;
  bool refreshing_ = false;  // the port list is being made again
  HWND focus_ = nullptr;     // the control that had the keyboard when the window was left
};

}  // namespace velt
