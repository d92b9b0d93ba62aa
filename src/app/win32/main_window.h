#pragma once
// The main window "Form1" as a native Win32 window: its controls, laid out,
// drawing what the window controller asks and handing it the operator's
// clicks, keys and the timers' ticks. Controls carry the window's part names
// as their ids.
#include "app/win32/win32_api.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/model/window_controller.h"
#include "app/model/window_view.h"
#include "app/win32/about_window.h"
#include "app/win32/card_grid.h"
#include "app/win32/log_window.h"
#include "app/win32/message_boxes.h"
#include "app/win32/picture.h"

namespace velt {

// Control ids, by the window's part names; one id each in the window.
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
  kGridVelt,
  kCheckSkipCurrent,  // "Skip current", beside Update
};

class MainWindow : public WindowView {
 public:
  // Posted to the window: run the calls queued by Later.
  static constexpr UINT kRunLater = WM_APP + 10;

  explicit MainWindow(MessageBoxes& Boxes);
  ~MainWindow() override;
  HWND Handle() const { return window_; }
  // A control by its id (those of the search panel included).
  HWND Control(int Id) const;

  // Wires the controller, the log window and the About window.
  void Attach(WindowController& Controller, LogWindow* Log, AboutWindow* About);
  // Shows the window; the controller then shows its state 4 (and the port
  // from C=).
  void Show();
  CardGrid& Grid() const { return *grid_; }

  // The keyboard as in a dialog, for the main window and the log window:
  // Tab between the enabled controls in their order, Space or Enter on a
  // button, arrows in the lists. True when Msg was taken (not to be
  // dispatched).
  bool DialogKey(MSG* Msg);

  // WindowView.
  VELT_WINDOW_VIEW_OVERRIDES;

  // The device of each item of the port box, in list order.
  const std::vector<std::string>& PortDevices() const { return devices_; }

  // Closing the window ends the message loop (tests keep theirs).
  bool QuitOnClose = true;

 private:
  bool PressFocusedButton();
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  static LRESULT CALLBACK PortEditProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR Self);
  LRESULT OnMessage(UINT Msg, WPARAM W, LPARAM L);
  void Command(int Id, int Code);
  void CreateControls();
  void SetStatusText(int Part, const std::string& Text);
  void AddPorts(const std::vector<PortItem>& Items);
  // The port box's text changed; Picked: an item was picked from its list.
  void PortTextChanged(bool Picked);
  void PortEntered();
  // The item picked in the port box while the box shows its text; -1 when
  // none is, or the text was typed over it.
  int PickedItem() const;
  int AddressBoxNumber() const;
  void PaintPicture(HDC Dc);

  MessageBoxes& boxes_;
  WindowController* controller_ = nullptr;
  std::unique_ptr<CardGrid> grid_;
  Picture picture_;  // Image3's: the program's CARD_JPG, none in a test
  LogWindow* log_ = nullptr;
  AboutWindow* about_ = nullptr;
  HWND window_ = nullptr;
  HFONT font_ = nullptr, boldFont_ = nullptr, labelFont_ = nullptr;
  std::vector<std::string> devices_;
  std::vector<std::function<void()>> later_;
  std::map<UINT_PTR, std::function<void()>> timed_;  // Later's delayed calls, by their timer
  UINT_PTR nextTimer_ = 100;
  bool refreshing_ = false;  // the port list is being made again
  HWND focus_ = nullptr;     // the control that had the keyboard when the window was left
};

}  // namespace velt
