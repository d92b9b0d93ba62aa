/*
 * Moves work to the thread that made the object. PostMessageW may be called from any thread, while
 * a window's procedure runs on the thread that created the window, so Wake's message brings
 * RunQueued to the right one.
 */
#include "app/win32/win32_ui_thread.h"

namespace velt {

namespace {
constexpr UINT kRunQueued = WM_APP + 1;
constexpr const wchar_t* kClassName = L"VeltUiThread";

void RegisterOnce(WNDPROC Proc) {
  WNDCLASSW wc{};
  // A further object finds the class already registered and uses it.
  if (GetClassInfoW(GetModuleHandleW(nullptr), kClassName, &wc)) return;
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);
}
}  // namespace

Win32UiThread::Win32UiThread() : thread_(GetCurrentThreadId()) {
  RegisterOnce(Proc);
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32UiThread::~Win32UiThread() {
  // Close is called while the window and this class's Wake still exist; by the time the base
  // destructor runs, both are gone.
  Close();
  DestroyWindow(window_);
}

void Win32UiThread::Wake() { PostMessageW(window_, kRunQueued, 0, 0); }

LRESULT CALLBACK Win32UiThread::Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == kRunQueued) {
    if (auto* self = reinterpret_cast<Win32UiThread*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA))) self->RunQueued();
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace velt
