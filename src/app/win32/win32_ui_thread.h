#pragma once
// The UI thread of the Win32 window: queued work runs on the thread that
// created this object, from its message loop. Wake posts one message to a
// message-only window of that thread, whose procedure runs the queue; modal
// loops (message boxes) dispatch it as well.
#include "app/win32/win32_api.h"

#include "tools/ui_thread.h"

namespace velt {

class Win32UiThread : public UiThread {
 public:
  Win32UiThread();
  ~Win32UiThread() override;
  bool IsUiThread() const override { return GetCurrentThreadId() == thread_; }

 protected:
  void Wake() override;

 private:
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  DWORD thread_;
  HWND window_ = nullptr;
};

}  // namespace velt
