/*
 * Builds the main window, shows what the controller asks for and passes clicks, port entries and
 * timer ticks back to it. The constructor makes the controls; Attach has to follow, since input
 * reaches no controller before that. OnMessage takes the window's messages, and Command maps
 * control ids to controller calls. Entry i of devices_ is the device behind item i of the port
 * box, and refreshing_ silences the box while its list is rebuilt. Later puts work off to the
 * message loop, through a posted message or a timer.
 */
#include "app/win32/main_window.h"

#include <commctrl.h>

#include <cstdint>
#include <optional>

#include "app/model/window_texts.h"
#include "app/win32/image_resource.h"
#include "app/win32/win32_text.h"
#include "app/win32/window_setup.h"
#include "serial/win32_text.h"
#include "tools/numbers.h"

namespace velt {

namespace {
constexpr const wchar_t* kClassName = L"TForm1";
// Delayed calls from Later use timer ids of the same window, and WM_TIMER looks among those first,
// so their ids must differ from these two.
constexpr UINT_PTR kTimer1 = 1, kTimer2 = 2;
// Layout sizes before scaling; they become pixels through Scaled.
constexpr int kClientWidth = 403, kClientHeight = 533;
constexpr int kPictureTop = 313, kStatusHeight = 19;
// The status bar's parts: empty, the elapsed time, the image (the rest).
constexpr int kElapsedPanel = 1, kImagePanel = 2;
constexpr int kPanel0Width = 70, kPanel1Width = 90;
}  // namespace

MainWindow::MainWindow(MessageBoxes& Boxes) : boxes_(Boxes), picture_(ProgramResource(L"CARD_JPG")) {
  // The common control classes must be registered before CreateControls makes the progress bar,
  // the arrows and the status bar.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                           ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  RegisterWindowClass(kClassName, Proc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  window_ = CreateWindowExW(0, kClassName, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Until this is set, Proc gives the window's messages the default handling.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  font_ = UiFont(8, false);
  boldFont_ = UiFont(8, true);
  labelFont_ = ArialFont(16, true);
  CreateControls();
  SetTimer(window_, kTimer2, 1000, nullptr);
}

MainWindow::~MainWindow() {
  // With the pointer cleared, destroying the window here does not reach OnMessage, so it posts no
  // quit message. The window may already be gone, because WM_CLOSE destroys it. The fonts outlive
  // the controls that use them.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  if (IsWindow(window_)) DestroyWindow(window_);
  DeleteObject(font_);
  DeleteObject(boldFont_);
  DeleteObject(labelFont_);
}

void MainWindow::CreateControls() {
  const auto button = [this](int id, int x, int y, int w, int h, DWORD style = BS_PUSHBUTTON) {
    return CreateChild(window_, L"BUTTON", L"", WS_TABSTOP | style, x, y, w, h, id, font_);
  };
  button(kButSzukaj, 3, 3, 75, 25);
  button(kButProg, 80, 3, 75, 25);
  button(kButStop, 157, 3, 75, 25);
  button(kCheckSkipCurrent, 238, 7, 118, 17, BS_AUTOCHECKBOX);
  CreateChild(window_, L"STATIC", L"", SS_LEFT, 8, 32, 200, 14, kLabel2, font_);
  HWND combo = CreateChild(window_, L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 8, 48,
                           240, 200, kComboBox1, font_);
  // The combo box's text is an edit window of its own that receives the keys, so Enter can only be
  // caught by subclassing that inner window.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(combo, &info))
    SetWindowSubclass(info.hwndItem, PortEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
  HWND about = button(kSpeedButton1, 361, 2, 24, 24, BS_PUSHBUTTON | BS_ICON | BS_FLAT);
  if (HICON icon = static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, Scaled(16), Scaled(16), 0)))
    SendMessageW(about, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  button(kButton4, 377, 30, 24, 22);  // a small tool button's size: its dots fit
  SetWindowTextW(Control(kButton4), Wide(Captions().LogButton).c_str());

  grid_ = std::make_unique<CardGrid>(window_, kGridVelt, 0, 73, kClientWidth, 199);
  // A child of the grid, so it lies over the cards, and the grid's WS_CLIPCHILDREN keeps the table
  // from painting over it. Its label and progress bar are children of the panel in turn, so hiding
  // the panel hides them too.
  HWND panel2 = CreateChild(grid_->Handle(), L"STATIC", L"", WS_BORDER, 72, 56, 265, 41, kPanel2, nullptr);
  ShowWindow(panel2, SW_HIDE);
  CreateChild(panel2, L"STATIC", L"", SS_CENTER, 1, 1, 261, 17, kPanel3, boldFont_);
  HWND bar = CreateChild(panel2, PROGRESS_CLASSW, L"", 0, 1, 26, 261, 12, kProgressBar1, nullptr);
  SendMessageW(bar, PBM_SETRANGE32, 0, WindowModel::kSearchBarMax);

  HWND spin = CreateChild(window_, L"EDIT", L"0", WS_TABSTOP | WS_BORDER | ES_NUMBER, 4, 272 + 14, 53, 22,
                          kSpinEdit1, font_);
  HWND arrows = CreateChild(window_, UPDOWN_CLASSW, L"",
                            UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                            kSpinEdit1Arrows, nullptr);
  // The buddy comes first, so that the position set below is written into the edit box. The range
  // of 0 to 15 binds the arrows only; a larger number can still be typed.
  SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(spin), 0);
  SendMessageW(arrows, UDM_SETRANGE32, 0, 15);
  SendMessageW(arrows, UDM_SETPOS32, 0, 0);
  button(kButDodaj, 60, 272 + 12, 75, 25);

  HWND label = CreateChild(window_, L"STATIC", Wide(Captions().PictureLabel).c_str(), SS_LEFT | SS_NOPREFIX, 8, 320,
                           120, 20, kLabel1, labelFont_);
  (void)label;
  HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBar1)), GetModuleHandleW(nullptr),
                                nullptr);
  SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The right edges of the parts, not their widths: 70 and 160 before scaling, and -1 for the
  // window's edge.
  int parts[] = {Scaled(kPanel0Width), Scaled(kPanel0Width + kPanel1Width), -1};
  SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  SendMessageW(status, WM_SIZE, 0, 0);  // along the bottom of the window, its own height
}

// Looks in the window itself, then for the panel in the grid, then inside the panel. An id that is
// not a direct child needs grid_, so while the controls are being made only those already in the
// window can be asked for. An unknown id gives null.
HWND MainWindow::Control(int Id) const {
  if (HWND h = GetDlgItem(window_, Id)) return h;
  HWND panel2 = GetDlgItem(grid_->Handle(), kPanel2);
  if (Id == kPanel2) return panel2;
  return GetDlgItem(panel2, Id);
}

// Only pointers are kept, so the three objects must live as long as this window uses them. Log and
// About may be null; the calls meant for them then do nothing.
void MainWindow::Attach(WindowController& Controller, LogWindow* Log, AboutWindow* About) {
  controller_ = &Controller;
  log_ = Log;
  about_ = About;
  grid_->Attach(&Controller);
}

void MainWindow::Show() {
  // Runs before the window appears, so what the controller sets up is in place at the first paint.
  if (controller_) controller_->FormShow();
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetFocus(GetNextDlgTabItem(window_, nullptr, FALSE));
}

// For the message loop: true means the key has been dealt with and must not be dispatched again.
// Enter on a button is tried first, because IsDialogMessageW would handle it in its own way. Keys
// for windows other than the main and log windows are left alone.
bool MainWindow::DialogKey(MSG* Msg) {
  if (Msg->message < WM_KEYFIRST || Msg->message > WM_KEYLAST) return false;
  if (Msg->message == WM_KEYDOWN && Msg->wParam == VK_RETURN && PressFocusedButton()) return true;
  for (HWND w : {window_, log_ ? log_->Handle() : nullptr})
    if (w && (Msg->hwnd == w || IsChild(w, Msg->hwnd))) return IsDialogMessageW(w, Msg) != FALSE;
  return false;
}

// Enter on a push button that has the keyboard presses it, in the main
// window and the log window alike (outside a dialog the dialog keys would
// send IDOK instead).
bool MainWindow::PressFocusedButton() {
  HWND focused = GetFocus();
  if (!focused) return false;
  const bool ours = IsChild(window_, focused) || (log_ && IsChild(log_->Handle(), focused));
  const LRESULT code = SendMessageW(focused, WM_GETDLGCODE, 0, 0);
  // Only push buttons answer with these codes; a check box does not, so Enter does not press it.
  if (!ours || !(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) || !IsWindowEnabled(focused)) return false;
  // The same message a real click sends to the parent, so Command needs no separate path for the
  // keyboard.
  SendMessageW(GetParent(focused), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focused), BN_CLICKED),
               reinterpret_cast<LPARAM>(focused));
  return true;
}

void MainWindow::ShowCaptions(const Captions& c) {
  SetWindowTextW(window_, Wide(c.Title).c_str());
  SetWindowTextW(Control(kPanel3), Wide(c.SearchPanel).c_str());
  SetWindowTextW(Control(kButDodaj), Wide(MarkedCaption(c.Add, c.AddKey)).c_str());
  SetWindowTextW(Control(kButSzukaj), Wide(MarkedCaption(c.Search, c.SearchKey)).c_str());
  SetWindowTextW(Control(kButProg), Wide(MarkedCaption(c.Update, c.UpdateKey)).c_str());
  SetWindowTextW(Control(kButStop), Wide(MarkedCaption(c.Abort, c.AbortKey)).c_str());
  SetWindowTextW(Control(kCheckSkipCurrent), Wide(c.SkipCurrent).c_str());
  SetWindowTextW(Control(kLabel2), Wide(c.PortLabel).c_str());
  // Clearing the selection also empties the box's text, so the text is set after it.
  SendMessageW(Control(kComboBox1), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(Control(kComboBox1), Wide(c.PortText).c_str());
}

void MainWindow::ShowEnabled(const Controls& c) {
  // Read before the changes, since a control that is turned off may lose the keyboard and could
  // not be found afterwards.
  HWND focused = GetFocus();
  EnableWindow(Control(kButSzukaj), c.Search);
  EnableWindow(Control(kButProg), c.Update);
  EnableWindow(Control(kButStop), c.Abort);
  EnableWindow(Control(kCheckSkipCurrent), c.Search);
  EnableWindow(Control(kComboBox1), c.Search);
  EnableWindow(Control(kSpinEdit1), c.Search);
  EnableWindow(Control(kSpinEdit1Arrows), c.Search);
  EnableWindow(Control(kButDodaj), c.Search);
  // A control turned off hands the keyboard on to the next one.
  if (focused && IsChild(window_, focused) && !IsWindowEnabled(focused))
    SetFocus(GetNextDlgTabItem(window_, focused, FALSE));
}

// Expects an emptied list box. The combo box is not sorted, so items stay in the order added and
// match devices_ by index.
void MainWindow::AddPorts(const std::vector<PortItem>& Items) {
  HWND combo = Control(kComboBox1);
  devices_.clear();
  // The port list's texts are UTF-8, as the system gave them.
  for (const PortItem& p : Items) {
    devices_.push_back(p.Device);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(p.Text).c_str()));
  }
}

void MainWindow::ShowPortList(const std::vector<PortItem>& Items, const std::string& Text) {
  HWND combo = Control(kComboBox1);
  // Notices the box sends during the rebuild must not reach the controller as if the user had
  // chosen or typed something; Command drops them while this is set.
  refreshing_ = true;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  AddPorts(Items);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(combo, Wide(Text).c_str());
  refreshing_ = false;
}

// The index of the list item the box stands on, or -1. A selection counts only while the text
// still equals the item: pick COM3, type a 1 after it, and COM31 is a typed port.
int MainWindow::PickedItem() const {
  HWND combo = Control(kComboBox1);
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return -1;
  wchar_t item[256] = L"";
  // The buffer holds 255 characters and the closing zero; a longer item counts as not picked.
  if (SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) >= 256) return -1;
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item));
  return WindowText(combo) == Narrow(item) ? static_cast<int>(index) : -1;
}

// Rebuilds the list without losing what the user has in the box. The device is remembered rather
// than its index, because positions shift: if item 0 disappears, the device at 2 is found again at
// 1. If the device is gone, or the text was typed, the text is put back as it was.
void MainWindow::RefreshPortList(const std::vector<PortItem>& Items) {
  HWND combo = Control(kComboBox1);
  // Text and device must both be read before the reset, which empties the box and its selection.
  const std::string text = WindowText(combo);
  const int index = PickedItem();
  const std::string picked = index >= 0 ? devices_[static_cast<size_t>(index)] : "";
  refreshing_ = true;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  AddPorts(Items);
  size_t again = 0;
  while (again < devices_.size() && (picked.empty() || devices_[again] != picked)) ++again;
  if (again < devices_.size()) {
    SendMessageW(combo, CB_SETCURSEL, again, 0);
  } else {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(combo, Wide(text).c_str());
  }
  refreshing_ = false;
}

// Selects the device's item. One not in the list is added at the end: with 3 devices the search
// stops at index 3, which is then the new item's position.
void MainWindow::ShowPortPicked(const std::string& Device) {
  HWND combo = Control(kComboBox1);
  size_t index = 0;
  while (index < devices_.size() && devices_[index] != Device) ++index;
  if (index == devices_.size()) {
    devices_.push_back(Device);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(Device).c_str()));
  }
  SendMessageW(combo, CB_SETCURSEL, index, 0);
}

// Picked tells a choice from the list from typing. A choice is read by index, because
// CBN_SELCHANGE comes before the box's text changes. Typing, or an index outside devices_, is
// reported as no device.
void MainWindow::PortTextChanged(bool Picked) {
  if (!controller_) return;
  const LRESULT index = SendMessageW(Control(kComboBox1), CB_GETCURSEL, 0, 0);
  const bool item = Picked && index >= 0 && static_cast<size_t>(index) < devices_.size();
  controller_->ComboBox1Change(item ? std::optional(devices_[static_cast<size_t>(index)]) : std::nullopt);
}

// The second argument tells the controller whether the text is still that of a listed item.
void MainWindow::PortEntered() {
  if (controller_) controller_->TypedPortEntered(WindowText(Control(kComboBox1)), PickedItem() >= 0);
}

void MainWindow::ShowSearchPanel(bool Shown) { ShowWindow(Control(kPanel2), Shown ? SW_SHOW : SW_HIDE); }

void MainWindow::ShowSearchProgress(int Position) { SendMessageW(Control(kProgressBar1), PBM_SETPOS, Position, 0); }

// Starting it again while it runs only restarts the second, as the id is the same.
void MainWindow::StartElapsedTimer() { SetTimer(window_, kTimer1, 1000, nullptr); }

void MainWindow::StopElapsedTimer() { KillTimer(window_, kTimer1); }

void MainWindow::SetStatusText(int Part, const std::string& Text) {
  SendMessageW(Control(kStatusBar1), SB_SETTEXTW, Part, reinterpret_cast<LPARAM>(Wide(Text).c_str()));
}

void MainWindow::ShowElapsedText(const std::string& Text) { SetStatusText(kElapsedPanel, Text); }

void MainWindow::ShowImageText(const std::string& Text) { SetStatusText(kImagePanel, Text); }

std::string MainWindow::ShortDate(int Year, unsigned Month, unsigned Day) const {
  return ShortDateText(Year, Month, Day);
}

void MainWindow::RepaintCards(bool Now) { Now ? grid_->RepaintNow() : grid_->RepaintSoon(); }

void MainWindow::ShowLogLine(const std::string& Line) {
  if (log_) log_->LogLine(Line);
}

void MainWindow::ShowLog() {
  if (log_) log_->Show();
}

void MainWindow::ShowAbout() {
  if (about_) about_->Show();
}

void MainWindow::Message(const std::string& Text) { boxes_.Message(window_, Text); }

bool MainWindow::Question(const std::string& Text) { return boxes_.Question(window_, Text); }

void MainWindow::CloseQuestion() { boxes_.CloseQuestion(); }

// Runs Fn from the message loop, never inside this call. With a delay, each call gets a timer of
// its own; without one, calls queue up in order.
void MainWindow::Later(std::function<void()> Fn, int DelayMs) {
  if (DelayMs > 0) {
    const UINT_PTR id = nextTimer_++;
    timed_[id] = std::move(Fn);
    SetTimer(window_, id, static_cast<UINT>(DelayMs), nullptr);
    return;
  }
  later_.push_back(std::move(Fn));
  // Only the first call into an empty queue posts a message, so three calls in a row cause one
  // kRunLater that runs all three.
  if (later_.size() == 1) PostMessageW(window_, kRunLater, 0, 0);
}

int MainWindow::AddressBoxNumber() const {
  // The controller says what an address outside 0 to 15 is; what is no
  // number at all reads as -1.
  const std::optional<int64_t> addr = ParseNumber(WindowText(Control(kSpinEdit1)), INT32_MIN, INT32_MAX);
  // The limits given above make the number fit an int, so the cast loses nothing.
  return addr ? static_cast<int>(*addr) : -1;
}

// Every click, key and tick goes to the controller.
void MainWindow::Command(int Id, int Code) {
  if (!controller_) return;
  WindowController& c = *controller_;
  const bool clicked = Code == BN_CLICKED;
  switch (Id) {
    case kButSzukaj: if (clicked) c.ButSzukajClick(); break;
    case kButProg: if (clicked) c.ButProgClick(); break;
    case kButStop: if (clicked) c.ButStopClick(); break;
    case kCheckSkipCurrent:
      // An automatic check box has already changed its mark when the click is reported, so this
      // reads the new state.
      if (clicked) c.SkipCurrentClick(SendMessageW(Control(kCheckSkipCurrent), BM_GETCHECK, 0, 0) == BST_CHECKED);
      break;
    case kButDodaj: if (clicked) c.ButDodajClick(AddressBoxNumber()); break;
    case kSpeedButton1: if (clicked) c.SpeedButton1Click(); break;
    case kButton4: if (clicked) c.Button4Click(); break;
    case kComboBox1:
      if (refreshing_) break;
      // The ports are looked up anew each time the list is opened.
      if (Code == CBN_DROPDOWN) c.RefreshPortList();
      if (Code == CBN_SELCHANGE) PortTextChanged(true);
      if (Code == CBN_EDITCHANGE) PortTextChanged(false);
      break;
  }
}

// The product picture on black, centred, its proportions kept ("VELT 1 PE"
// is a label over it); the raised command and manual-entry bands.
void MainWindow::PaintPicture(HDC Dc) {
  RECT client;
  GetClientRect(window_, &client);
  // Before scaling this runs from 313 to 533 - 19 = 514, just above the status bar.
  RECT picture{0, Scaled(kPictureTop), client.right, client.bottom - Scaled(kStatusHeight)};
  FillRect(Dc, &picture, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  picture_.Draw(Dc, picture);
  // The bands run from 0 to 73 and from 272 to 313; the grid, 199 high from 73, fills the gap
  // between them.
  RECT top{0, 0, client.right, Scaled(73)}, manual{0, Scaled(272), client.right, Scaled(kPictureTop)};
  DrawEdge(Dc, &top, EDGE_RAISED, BF_RECT);
  DrawEdge(Dc, &manual, EDGE_RAISED, BF_RECT);
}

LRESULT MainWindow::OnMessage(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_COMMAND:
      Command(LOWORD(W), HIWORD(W));
      return 0;
    case WM_TIMER:
      if (auto timed = timed_.find(W); timed != timed_.end()) {
        // Win32 timers repeat, but a delayed call runs once. The entry is removed and the function
        // moved out before the call, because the function may itself call Later and change timed_.
        KillTimer(window_, W);
        const std::function<void()> f = std::move(timed->second);
        timed_.erase(timed);
        f();
        return 0;
      }
      if (W == kTimer1 && controller_) controller_->Timer1Timer();
      if (W == kTimer2) {
        // Stopped for the length of the tick: if the controller runs a message loop in it, such as
        // a message box, no second tick starts inside the first. The next comes a full second
        // after this one ends.
        KillTimer(window_, kTimer2);
        if (controller_) controller_->Timer2Timer();
        SetTimer(window_, kTimer2, 1000, nullptr);
      }
      return 0;
    case kRunLater: {
      std::vector<std::function<void()>> calls;
      // The queue is emptied before the calls run. One that calls Later again fills the empty
      // queue and posts a new message, so it runs in the next round and the loop here is not
      // disturbed.
      calls.swap(later_);
      for (const auto& f : calls) f();
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      PaintPicture(dc);
      EndPaint(window_, &ps);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(L) == Control(kLabel1)) {
        HDC dc = reinterpret_cast<HDC>(W);
        SetTextColor(dc, RGB(kLabelYellow.R, kLabelYellow.G, kLabelYellow.B));
        SetBkMode(dc, TRANSPARENT);
        // The empty brush leaves the black band and picture visible behind the label's letters.
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      break;
    case WM_SIZE:
      // The status bar places itself along the bottom when it is told of a new size.
      SendMessageW(Control(kStatusBar1), WM_SIZE, 0, 0);
      return 0;
    case WM_ACTIVATE:
      // The keyboard goes back to the control that had it.
      if (LOWORD(W) == WA_INACTIVE) {
        focus_ = GetFocus();
      } else if (focus_ && IsChild(window_, focus_) && IsWindowEnabled(focus_)) {
        SetFocus(focus_);
        // Stops here because the default handling would give the keyboard to the window itself.
        return 0;
      }
      break;
    case WM_CLOSE:
      if (controller_ && controller_->CloseRefused()) return 0;
      // Leads to WM_DESTROY below, which ends the message loop if QuitOnClose is set.
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      if (QuitOnClose) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, Msg, W, L);
}

// Enter in the port box's text: the box itself tells its window nothing of it.
LRESULT CALLBACK MainWindow::PortEditProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Self) {
  // Claims only Enter, so the dialog keys pass it on to the edit box; Tab and the rest keep their
  // usual answer.
  if (Msg == WM_GETDLGCODE && W == VK_RETURN) return DLGC_WANTALLKEYS;
  if (Msg == WM_KEYDOWN && W == VK_RETURN) {
    reinterpret_cast<MainWindow*>(Self)->PortEntered();
    return 0;
  }
  if (Msg == WM_CHAR && W == '\r') return 0;  // no beep
  // The window's last message, and so the last chance to take the subclass off.
  if (Msg == WM_NCDESTROY) RemoveWindowSubclass(Wnd, PortEditProc, 1);
  return DefSubclassProc(Wnd, Msg, W, L);
}

LRESULT CALLBACK MainWindow::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  // No object before the constructor has stored itself or after the destructor has cleared it; the
  // default handling applies then.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  return self ? self->OnMessage(Msg, W, L) : DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace velt
