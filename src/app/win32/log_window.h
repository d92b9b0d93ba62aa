#pragma once
// The diagnostic log window: one line per trace, in call order, from any
// thread; "CLS" clears it; the text area and the button follow the window's
// size (log_layout.h). Lines reach the text area in batches, at most every
// 30 ms, on the UI thread, and only while the window shows: those logged
// while it is hidden wait until it is shown.
#include "app/win32/win32_api.h"

#include <chrono>
#include <string>
#include <vector>

#include "app/model/log_queue.h"
#include "app/model/pacer.h"
#include "tools/ui_thread.h"

namespace velt {

class LogWindow {
 public:
  static constexpr int kMemo1 = 201, kButton1 = 202;
  explicit LogWindow(UiThread& Ui);
  ~LogWindow();
  HWND Handle() const { return window_; }

  // Appends a line; callable from any thread.
  void LogLine(const std::string& Line);
  void Show();
  void Button1Click();
  // The log's lines, those still on their way included (UI thread).
  std::vector<std::string> Lines();

 private:
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  void LayOut(int Width, int Height);
  void FlushSoon();
  void Flush();
  int64_t NowMs() const;

  UiThread& ui_;
  LogQueue queue_;
  Pacer pacer_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool flushArmed_ = false;
  HWND window_ = nullptr, memo_ = nullptr, button_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace velt
