#include "app/win32/main_window.h"

#include <commctrl.h>

#include "app/model/command_line.h"
#include "app/model/data_module.h"
#include "app/model/window_texts.h"
#include "app/win32/image_resource.h"
#include "app/win32/win32_text.h"
#include "app/win32/window_setup.h"
#include "serial/adapter_latency.h"
#include "serial/win32_text.h"
#include "tools/files.h"

namespace velt {

namespace {
constexpr const wchar_t* kClassName = L"TForm1";
constexpr UINT_PTR kTimer1 = 1, kTimer2 = 2;
constexpr int kClientWidth = 403, kClientHeight = 533;
constexpr int kPictureTop = 313, kStatusHeight = 19;
constexpr int kImagePanel = 2;  // the status bar's part showing the image
}  // namespace

MainWindow::MainWindow(MessageBoxes& Boxes, std::span<const uint8_t> BuiltInImage)
    : boxes_(Boxes), builtIn_(BuiltInImage), picture_(ProgramResource(L"CARD_JPG")) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                           ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  RegisterWindowClass(kClassName, Proc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  window_ = CreateWindowExW(0, kClassName, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  font_ = UiFont(8, false);
  boldFont_ = UiFont(8, true);
  labelFont_ = ArialFont(16, true);
  CreateControls();
  SetTimer(window_, kTimer2, 1000, nullptr);
}

MainWindow::~MainWindow() {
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
  CreateChild(window_, L"STATIC", L"", SS_LEFT, 8, 32, 200, 14, kLabel2, font_);
  HWND combo = CreateChild(window_, L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 8, 48,
                           240, 200, kComboBox1, font_);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(combo, &info))
    SetWindowSubclass(info.hwndItem, PortEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
  HWND about = button(kSpeedButton1, 361, 2, 24, 24, BS_PUSHBUTTON | BS_ICON | BS_FLAT);
  if (HICON icon = static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, Scaled(16), Scaled(16), 0)))
    SendMessageW(about, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  button(kButton4, 385, 14, 12, 12);
  SetWindowTextW(Control(kButton4), Wide(Captions().LogButton).c_str());

  grid_ = std::make_unique<CardGrid>(model_, window_, 0, 73, kClientWidth, 199);
  grid_->MouseDown = [this](int Col, int Row) {
    if (!cards_) return;
    const int addr = model_.Grid().Toggled(Col, Row, Snapshot(), model_.ClicksAllowed());
    if (addr >= 0 && cards_->ToggleTick(addr)) grid_->RepaintNow();
  };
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
  int parts[] = {Scaled(70), Scaled(270), -1};
  SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  SendMessageW(status, WM_SIZE, 0, 0);  // along the bottom of the window, its own height
}

HWND MainWindow::Control(int Id) const {
  if (HWND h = GetDlgItem(window_, Id)) return h;
  HWND panel2 = GetDlgItem(grid_->Handle(), kPanel2);
  if (Id == kPanel2) return panel2;
  return GetDlgItem(panel2, Id);
}

void MainWindow::Attach(LogWindow* Log, TDataModule* Data, AboutWindow* About) {
  log_ = Log;
  data_ = Data;
  about_ = About;
  cards_ = Data ? &Data->Engine.Cards() : nullptr;
  grid_->SetCards(cards_);
}

TCards MainWindow::Snapshot() const { return cards_ ? cards_->Snapshot() : TCards{}; }

bool MainWindow::FormCreate(const std::vector<std::string>& Args) {
  model_.DropPendingMessage();
  FirmwareFile.clear();
  Firmware = std::make_unique<TFirmWare>(*this, builtIn_);
  const CommandLine cl = ParseCommandLine(Args);
  FirmwareFile = cl.FirmwareFile;
  PreselectPort = cl.PortName;
  if (!cl.NotAFile.empty()) {
    boxes_.Message(window_, UnusableFileMessage(cl.NotAFile, PathExists(cl.NotAFile)));
    return false;
  }
  try {
    if (!Firmware->LoadImage(FirmwareFile)) return false;
  } catch (const std::exception& e) {
    boxes_.Message(window_, e.what());
    return false;
  }
  Firmware->GetHeader(Header);
  SendMessageW(Control(kStatusBar1), SB_SETTEXTW, kImagePanel,
               reinterpret_cast<LPARAM>(
                   Wide(ImageStatusText(Header.Version, ImageBuildDate(Header), Header.Source != 0, Header.FileName))
                       .c_str()));
  model_.AssignState(kStateReset);
  created_ = true;
  return true;
}

void MainWindow::Show() {
  SetCaptions();
  SetState(kStateReady);
  if (!PreselectPort.empty()) {
    // The port named on the command line, as if the operator had picked it.
    const std::string device = PortDevicePath(PreselectPort);
    HWND combo = Control(kComboBox1);
    size_t index = 0;
    while (index < devices_.size() && devices_[index] != device) ++index;
    if (index == devices_.size()) {
      devices_.push_back(device);
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(device).c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    ComboBox1Change(true);
    // Tried as a picked port is; one that did not open is said at once, not
    // only when Search is pressed.
    if (data_ && model_.PortName() == device && !model_.PortOk())
      model_.CommandLinePortFailed(data_->Comm.LastOpenError());
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetFocus(GetNextDlgTabItem(window_, nullptr, FALSE));
}

bool MainWindow::DialogKey(MSG* Msg) {
  if (Msg->message < WM_KEYFIRST || Msg->message > WM_KEYLAST) return false;
  for (HWND w : {window_, log_ ? log_->Handle() : nullptr})
    if (w && (Msg->hwnd == w || IsChild(w, Msg->hwnd))) return IsDialogMessageW(w, Msg) != FALSE;
  return false;
}

void MainWindow::SetCaptions() {
  SetState(kStateReset);
  const Captions c = WindowCaptions(Header.Version);
  SetWindowTextW(window_, Wide(c.Title).c_str());
  SetWindowTextW(Control(kPanel3), Wide(c.SearchPanel).c_str());
  SetWindowTextW(Control(kButDodaj), Wide(c.Add).c_str());
  SetWindowTextW(Control(kButSzukaj), Wide(c.Search).c_str());
  SetWindowTextW(Control(kButProg), Wide(c.Update).c_str());
  SetWindowTextW(Control(kButStop), Wide(c.Abort).c_str());
  SetWindowTextW(Control(kLabel2), Wide(c.PortLabel).c_str());
  SendMessageW(Control(kComboBox1), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(Control(kComboBox1), Wide(c.PortText).c_str());
}

// The buttons as the model has them; the port box, the address and Add
// follow Search.
void MainWindow::ShowEnabled() {
  const Controls& c = model_.Enabled();
  HWND focused = GetFocus();
  EnableWindow(Control(kButSzukaj), c.Search);
  EnableWindow(Control(kButProg), c.Update);
  EnableWindow(Control(kButStop), c.Abort);
  EnableWindow(Control(kComboBox1), c.Search);
  EnableWindow(Control(kSpinEdit1), c.Search);
  EnableWindow(Control(kSpinEdit1Arrows), c.Search);
  EnableWindow(Control(kButDodaj), c.Search);
  // A control turned off hands the keyboard on to the next one.
  if (focused && IsChild(window_, focused) && !IsWindowEnabled(focused))
    SetFocus(GetNextDlgTabItem(window_, focused, FALSE));
}

void MainWindow::SetState(uint8_t N) {
  if (data_) model_.ProcessEndedBy(data_->Engine.AdapterDisconnected(), data_->Engine.DisconnectedCard());
  Apply(model_.SetState(N, Snapshot()));
}

void MainWindow::Apply(const StateActions& A) {
  struct Sync {
    MainWindow* w;
    ~Sync() {
      // Also when an action fails: the controls follow, the table is redrawn.
      w->ShowEnabled();
      w->grid_->RepaintSoon();
      // A queued message is shown once the messages now waiting have run.
      if (w->created_ && !w->model_.PendingMessage().empty() && !w->showPosted_ && !w->messageOpen_) {
        w->showPosted_ = true;
        PostMessageW(w->window_, kShowPending, 0, 0);
      }
    }
  } sync{this};
  if (A.ClosePort) {
    if (data_) data_->Comm.Close();
    Sleep(500);
  }
  if (A.ClearStatuses && cards_) cards_->ClearStatuses();
  if (A.Timer1 == ElapsedTimer::Stop) {
    KillTimer(window_, kTimer1);
    timer1Running_ = false;
  }
  if (A.Timer1 == ElapsedTimer::Start) StartElapsedTimer();
  if (A.FillPortList) FillPortList();
  if (A.ClearElapsedText) SetStatusText("");
  if (A.HideSearchPanel) ShowWindow(Control(kPanel2), SW_HIDE);
}

void MainWindow::ShowPendingMessage() {
  if (model_.PendingMessage().empty() || messageOpen_) return;
  const std::string text = model_.TakePendingMessage();
  Sleep(100);
  messageOpen_ = true;
  boxes_.Message(window_, text);
  messageOpen_ = false;
  model_.DropPendingMessage();
}

void MainWindow::AddPorts() {
  HWND combo = Control(kComboBox1);
  devices_.clear();
  for (const PortInfo& p : PortLister()) {
    devices_.push_back(p.Path);
    // The port list's texts are UTF-8, as the system gave them.
    const std::string shown = p.Description.empty() ? p.Path : p.Path + "  " + p.Description;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(shown).c_str()));
  }
}

void MainWindow::FillPortList() {
  HWND combo = Control(kComboBox1);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  AddPorts();
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(combo, Wide(kNoPortText).c_str());
}

int MainWindow::PickedItem() const {
  HWND combo = Control(kComboBox1);
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return -1;
  wchar_t item[256] = L"";
  if (SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) >= 256) return -1;
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item));
  return WindowText(combo) == Narrow(item) ? static_cast<int>(index) : -1;
}

void MainWindow::RefreshPortList() {
  HWND combo = Control(kComboBox1);
  const std::string text = WindowText(combo);
  const int index = PickedItem();
  const std::string picked = index >= 0 ? devices_[static_cast<size_t>(index)] : "";
  refreshing_ = true;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  AddPorts();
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

void MainWindow::StartElapsedTimer() {
  if (timer1Running_) return;
  startTime_ = std::chrono::steady_clock::now();
  SetTimer(window_, kTimer1, 1000, nullptr);
  timer1Running_ = true;
}

void MainWindow::SetStatusText(const std::string& Text) {
  SendMessageW(Control(kStatusBar1), SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(Wide(Text).c_str()));
}

void MainWindow::ComboBox1Change(bool Picked) {
  for (const std::string& l : model_.PortChanging()) LogLine(l);
  const LRESULT index = SendMessageW(Control(kComboBox1), CB_GETCURSEL, 0, 0);
  if (!Picked || index < 0 || static_cast<size_t>(index) >= devices_.size()) return;  // typed text
  TryPort(devices_[static_cast<size_t>(index)]);
}

void MainWindow::TypedPortEntered() {
  std::string text = WindowText(Control(kComboBox1));
  const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  // An item's own text was tried when it was picked.
  if (text.empty() || text == kNoPortText || PickedItem() >= 0) return;
  TryPort(text);
}

void MainWindow::TryPort(const std::string& Device) {
  if (data_) data_->Comm.DeviceName = Device;
  for (const std::string& l : model_.PortPicked(Device)) LogLine(l);
  if (!data_) return;
  const bool opened = data_->Comm.Open();
  if (opened) {
    data_->Comm.Close();
    Sleep(500);
  }
  for (const std::string& l : model_.PortTried(opened)) LogLine(l);
  if (!opened) LogLine(data_->Comm.LastOpenError());
  if (opened)
    for (const std::string& l : model_.AdapterLatencyRead(ReadAdapterLatency(Device))) LogLine(l);
}

void MainWindow::ButSzukajClick() {
  std::string message;
  const SearchPress press = model_.SearchPressed(message);
  boxes_.Message(window_, message);
  if (press != SearchPress::Start) return;
  SetState(kModeSearch);
  if (data_) data_->Engine.StartSearch();
}

void MainWindow::ButProgClick() {
  std::string message;
  const UpdatePress press = model_.UpdatePressed(message);
  if (press == UpdatePress::Refuse) boxes_.Message(window_, message);
  if (press != UpdatePress::Start) return;
  SetState(kModeUpdate);
  if (data_) data_->Engine.StartUpdate();
}

void MainWindow::StopPath() {
  model_.HideSearchPanel();
  ShowWindow(Control(kPanel2), SW_HIDE);
  if (data_) data_->Engine.Abort();
  else Sleep(500);
  SetState(kStateStopped);
}

void MainWindow::ButStopClick() {
  switch (model_.AbortPressed()) {
    case AbortPress::Reset:
      SetCaptions();
      SetState(kStateReady);
      break;
    case AbortPress::Stop:
      StopPath();
      break;
    case AbortPress::AskThenStop:
      if (boxes_.Question(window_, kTerminateQuestion)) StopPath();
      break;
    case AbortPress::Nothing:
      break;
  }
}

void MainWindow::ButDodajClick() {
  if (!cards_) return;
  int addr = -1;
  try {
    size_t used = 0;
    const std::string text = WindowText(Control(kSpinEdit1));
    addr = std::stoi(text, &used);
    if (used != text.size()) addr = -1;
  } catch (...) {
    addr = -1;
  }
  if (!model_.AddPressed(addr, cards_->Snapshot()).Added) return;
  cards_->AddByHand(addr);
  ShowEnabled();
  grid_->RepaintNow();
}

void MainWindow::Timer1Timer() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTime_).count();
  SetStatusText(ElapsedText(seconds));
}

void MainWindow::Timer2Timer() {
  KillTimer(window_, kTimer2);
  const SearchPanelTick t = model_.Timer2Tick();
  HWND bar = Control(kProgressBar1);
  if (t.Show) {
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    ShowWindow(Control(kPanel2), SW_SHOW);
    if (data_) data_->Engine.ResetSearchProgress();
  }
  if (t.Hide) ShowWindow(Control(kPanel2), SW_HIDE);
  if (t.ReadProgress)
    SendMessageW(bar, PBM_SETPOS, WindowModel::SearchBarPosition(data_ ? data_->Engine.GetSearchProgress() : 0), 0);
  SetTimer(window_, kTimer2, 1000, nullptr);
}

void MainWindow::LogLine(const std::string& Line) {
  if (log_) log_->LogLine(Line);
}

bool MainWindow::AskEventsQuestion() {
  const bool yes = boxes_.Question(window_, kEventsQuestion);
  // No: the engine ends the process as Abort does; the window shows it so.
  if (!yes) PostMessageW(window_, kStopPath, 0, 0);
  return yes;
}

void MainWindow::ShowMessage(const std::string& Text) { boxes_.Message(window_, Text); }

void MainWindow::Command(int Id, int Code) {
  switch (Id) {
    case kButSzukaj: if (Code == BN_CLICKED) ButSzukajClick(); break;
    case kButProg: if (Code == BN_CLICKED) ButProgClick(); break;
    case kButStop: if (Code == BN_CLICKED) ButStopClick(); break;
    case kButDodaj: if (Code == BN_CLICKED) ButDodajClick(); break;
    case kSpeedButton1: if (Code == BN_CLICKED && about_) about_->Show(); break;
    case kButton4: if (Code == BN_CLICKED && log_) log_->Show(); break;
    case kComboBox1:
      if (refreshing_) break;
      if (Code == CBN_DROPDOWN) RefreshPortList();
      if (Code == CBN_SELCHANGE) ComboBox1Change(true);
      if (Code == CBN_EDITCHANGE) ComboBox1Change(false);
      break;
  }
}

// The product picture on black, centred, its proportions kept ("VELT 1 PE"
// is a label over it); the raised command and manual-entry bands.
void MainWindow::PaintPicture(HDC Dc) {
  RECT client;
  GetClientRect(window_, &client);
  RECT picture{0, Scaled(kPictureTop), client.right, client.bottom - Scaled(kStatusHeight)};
  FillRect(Dc, &picture, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  picture_.Draw(Dc, picture);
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
      if (W == kTimer1) Timer1Timer();
      if (W == kTimer2) Timer2Timer();
      return 0;
    case kShowPending:
      showPosted_ = false;
      ShowPendingMessage();
      return 0;
    case kStopPath:
      StopPath();
      return 0;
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
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      break;
    case WM_SIZE:
      SendMessageW(Control(kStatusBar1), WM_SIZE, 0, 0);
      return 0;
    case WM_ACTIVATE:
      // The keyboard goes back to the control that had it.
      if (LOWORD(W) == WA_INACTIVE) {
        focus_ = GetFocus();
      } else if (focus_ && IsChild(window_, focus_) && IsWindowEnabled(focus_)) {
        SetFocus(focus_);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (model_.CloseRefused()) return 0;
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
  if (Msg == WM_GETDLGCODE && W == VK_RETURN) return DLGC_WANTALLKEYS;
  if (Msg == WM_KEYDOWN && W == VK_RETURN) {
    reinterpret_cast<MainWindow*>(Self)->TypedPortEntered();
    return 0;
  }
  if (Msg == WM_CHAR && W == '\r') return 0;  // no beep
  if (Msg == WM_NCDESTROY) RemoveWindowSubclass(Wnd, PortEditProc, 1);
  return DefSubclassProc(Wnd, Msg, W, L);
}

LRESULT CALLBACK MainWindow::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  return self ? self->OnMessage(Msg, W, L) : DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace velt
