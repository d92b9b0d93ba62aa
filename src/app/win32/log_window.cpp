#include "app/win32/log_window.h"

#include "app/model/log_layout.h"
#include "app/model/window_texts.h"
#include "app/win32/win32_text.h"
#include "app/win32/window_setup.h"

namespace velt {

namespace {
constexpr const wchar_t* kClassName = L"TForm2";
constexpr UINT_PTR kFlushTimer = 1;
}  // namespace

LogWindow::LogWindow(UiThread& Ui) : ui_(Ui) {
  RegisterWindowClass(kClassName, Proc);
  window_ = CreateWindowExW(0, kClassName, Wide(kLogTitle).c_str(), WS_OVERLAPPEDWINDOW, Scaled(176), Scaled(161), Scaled(870),
                            Scaled(640), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  font_ = UiFont(8, false);
  // Long lines wrap at the window's width (no ES_AUTOHSCROLL), so that whole frames stay in sight.
  memo_ = CreateChild(window_, L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 0, 0,
                      kMemo1, font_, false);
  SendMessageW(memo_, EM_SETLIMITTEXT, 0, 0);
  button_ = CreateChild(window_, L"BUTTON", L"CLS", WS_TABSTOP | BS_PUSHBUTTON, 0, 0, kLogButtonWidth,
                        kLogButtonHeight, kButton1, font_);
  RECT r;
  GetClientRect(window_, &r);
  LayOut(r.right, r.bottom);
}

void LogWindow::LayOut(int Width, int Height) {
  const LogLayout l =
      LogWindowLayout(Width, Height, Scaled(kLogButtonWidth), Scaled(kLogButtonHeight), Scaled(kLogMargin));
  MoveWindow(memo_, l.Text.Left, l.Text.Top, l.Text.Width, l.Text.Height, TRUE);
  MoveWindow(button_, l.Clear.Left, l.Clear.Top, l.Clear.Width, l.Clear.Height, TRUE);
}

LogWindow::~LogWindow() {
  // Cuts the window off from this object first, so messages sent during its destruction don't
  // reach members.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  DeleteObject(font_);
}

int64_t LogWindow::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

void LogWindow::LogLine(const std::string& Line) {
  if (!queue_.Append(Line)) return;  // a batch is on its way
  // flushArmed_ and pacer_ have no lock and the timer belongs to the window's thread, so other
  // threads go through Post.
  if (ui_.IsUiThread()) FlushSoon();
  else ui_.Post([this] { FlushSoon(); });
}

// Never at once: a line logged by a handler must not wait for the text area.
// Nor while the window is hidden: the lines wait in the queue until it is
// shown (or read). An edit control under Wine takes time with each append
// that grows with its text (a visible one more so); fed every 30 ms during
// an update, a hidden log took a core's half by the last program lines.
void LogWindow::FlushSoon() {
  if (flushArmed_ || !IsWindowVisible(window_)) return;
  flushArmed_ = true;
  SetTimer(window_, kFlushTimer, static_cast<UINT>(std::max<int64_t>(USER_TIMER_MINIMUM, pacer_.Delay(NowMs()))),
           nullptr);
}

void LogWindow::Flush() {
  KillTimer(window_, kFlushTimer);
  flushArmed_ = false;
  const std::vector<std::string> lines = queue_.Take();
  const int64_t began = NowMs();
  pacer_.Done(began);
  if (lines.empty()) return;
  std::wstring text;
  if (GetWindowTextLengthW(memo_) > 0) text = L"\r\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += L"\r\n";
    text += Wide(lines[i]);
  }
  const int end = GetWindowTextLengthW(memo_);
  SendMessageW(memo_, EM_SETSEL, end, end);
  SendMessageW(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  pacer_.Done(NowMs(), NowMs() - began);  // a slow append spaces the next ones out
}

void LogWindow::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  Flush();  // the lines logged while it was hidden
}

void LogWindow::Button1Click() {
  // Takes the waiting lines in first, or they would turn up in the log after it was cleared.
  Flush();
  SetWindowTextW(memo_, L"");
}

// Splits at each line break, so "a", an empty line and "b" come back as three entries, and a
// logged line with a break inside comes back as two. An empty log gives no entries.
std::vector<std::string> LogWindow::Lines() {
  Flush();
  const std::string text = WindowText(memo_);
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find("\r\n", from);
    lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return lines;
    from = at + 2;
  }
}

LRESULT CALLBACK LogWindow::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* self = reinterpret_cast<LogWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (self) {
    switch (Msg) {
      case WM_TIMER:
        if (W == kFlushTimer) self->Flush();
        return 0;
      case WM_COMMAND:
        if (LOWORD(W) == kButton1 && HIWORD(W) == BN_CLICKED) self->Button1Click();
        return 0;
      case WM_SIZE:
        self->LayOut(LOWORD(L), HIWORD(L));
        return 0;
      case WM_GETMINMAXINFO: {
        RECT least{0, 0, Scaled(kLogMinWidth), Scaled(kLogMinHeight)};
        AdjustWindowRectEx(&least, static_cast<DWORD>(GetWindowLongPtrW(Wnd, GWL_STYLE)), FALSE, 0);
        auto* info = reinterpret_cast<MINMAXINFO*>(L);
        info->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
        return 0;
      }
      case WM_CLOSE:
        ShowWindow(Wnd, SW_HIDE);  // it lives for the whole run
        return 0;
    }
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace velt
