#pragma once
// The Win32 main window with its log window, About window and engine, the
// message boxes recorded and answered instead of shown, driven by window
// messages as the operator's clicks would send them.
#include "app/win32/win32_api.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/window_controller.h"
#include "app/win32/about_window.h"
#include "app/win32/log_window.h"
#include "app/win32/main_window.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui_thread.h"
#include "firmware/builtin_image.h"
#include "serial/c32_thread.h"

namespace velt::testing {

struct RecordingBoxes : MessageBoxes {
  std::vector<std::string> messages, questions;
  std::vector<bool> ownerActive;  // for each message: its owner was the active window
  bool answer = false;
  // When set, a question stays open while it runs (the window's messages
  // running meanwhile, as a box's own loop runs them) and takes its answer.
  std::function<bool(const std::string&)> whileOpen;
  int open = 0, mostOpen = 0;  // the boxes open now, the most ever open at once
  bool closeAsked = false;     // the window closed its open question itself
  void Message(HWND Owner, const std::string& Text) override {
    mostOpen = std::max(mostOpen, open + 1);
    messages.push_back(Text);
    ownerActive.push_back(Owner && GetActiveWindow() == Owner);
  }
  bool Question(HWND, const std::string& Text) override {
    mostOpen = std::max(mostOpen, ++open);
    questions.push_back(Text);
    closeAsked = false;
    const bool yes = whileOpen ? whileOpen(Text) : answer;
    --open;
    return yes;
  }
  void CloseQuestion() override { closeAsked = open > 0; }
};

struct Win32Window {
  explicit Win32Window(std::vector<std::string> Args = {},
                       std::vector<PortInfo> Ports = {{"COM41", "Test adapter"}, {"COM42", ""}})
      : window(form, ui, BuiltInImage()) {
    form.QuitOnClose = false;
    window.PortLister = [Ports] { return Ports; };
    loaded = window.FormCreate(Args);
    about = std::make_unique<AboutWindow>(window.Firmware());
    form.Attach(window, &log, about.get());
  }
  ~Win32Window() {
    window.Engine().Shutdown();
    window.Port().Close();
    Until([] { return TC32Thread::LiveCount() == 0; }, 5000);
  }

  // Runs the window's messages until Done() or Ms have passed; the keys as
  // the program's own loop takes them.
  bool Until(const std::function<bool()>& Done, int Ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (form.DialogKey(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (Done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  // Runs the messages waiting now (and what they post at once).
  void Settle() { Until([] { return false; }, 50); }

  HWND Control(int Id) const { return form.Control(Id); }
  std::string Text(int Id) const { return WindowText(Control(Id)); }
  bool Enabled(int Id) const { return IsWindowEnabled(Control(Id)) != FALSE; }
  bool Visible(int Id) const { return IsWindowVisible(Control(Id)) != FALSE; }
  // A button pressed as the mouse would press it (a disabled one does nothing).
  void Click(int Id) { SendMessageW(Control(Id), BM_CLICK, 0, 0); }
  // The port box's item Index picked from its list.
  void PickPort(int Index) {
    SendMessageW(Control(kComboBox1), CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
    SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(kComboBox1, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Control(kComboBox1)));
  }
  // The left mouse button pressed in the middle of a cell of the card table.
  void ClickCell(int Col, int Row) {
    const RECT r = form.Grid().CellRect(Col, Row);
    SendMessageW(form.Grid().Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    SendMessageW(form.Grid().Handle(), WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  // What a cell of the card table shows now.
  CellLook Cell(int Col, int Row) const {
    return window.Model().Grid().Cell(Col, Row, window.Snapshot(), window.Firmware().Image()->Records.size());
  }
  uint8_t State() const { return window.Model().State(); }
  // The text of a part of the status bar (1: the elapsed time, 2: the image).
  std::string StatusText(int Part) const {
    wchar_t text[256] = L"";
    if (LOWORD(SendMessageW(Control(kStatusBar1), SB_GETTEXTLENGTHW, Part, 0)) >= 256) return "(too long)";
    SendMessageW(Control(kStatusBar1), SB_GETTEXTW, Part, reinterpret_cast<LPARAM>(text));
    return Narrow(text);
  }
  // With VELT_SCREENSHOTS naming a folder: the window's client area as it is
  // on screen, as NAME.bmp there (24 bits).
  void Screenshot(const std::string& Name) {
    const char* dir = std::getenv("VELT_SCREENSHOTS");
    if (!dir || !*dir) return;
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // What was drawn reaches the screen while the thread waits for messages
    // (Wine hands its window surfaces to the X server then).
    Settle();
    RECT r;
    GetClientRect(form.Handle(), &r);
    POINT at{0, 0};
    ClientToScreen(form.Handle(), &at);
    const int w = r.right, h = r.bottom, stride = (w * 3 + 3) & ~3;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, at.x, at.y, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h));
    GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(offset + pixels.size()), 0, 0, offset};
    std::ofstream out(std::string(dir) + "/" + Name + ".bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  }
  bool CloseAccepted() {
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    return !IsWindow(form.Handle());
  }

  RecordingBoxes boxes;
  Win32UiThread ui;
  MainWindow form{boxes};
  LogWindow log{ui};
  WindowController window;
  std::unique_ptr<AboutWindow> about;
  bool loaded = false;
};

}  // namespace velt::testing
