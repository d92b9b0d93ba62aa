// The expectations every view of the window controller meets, against the
// Win32 view.
#include <gtest/gtest.h>

#include "win32_window_fixture.h"

#include <commctrl.h>

#include "serial/win32_text.h"
#include "support/window_expectations.h"

using namespace velt;
using namespace velt::testing;

namespace {

// The width Text needs in Control's font, in pixels.
int TextWidth(HWND Control, const std::string& Text) {
  HDC dc = GetDC(Control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)));
  const std::wstring wide = WideFromUtf8(Text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(Control, dc);
  return size.cx;
}

int ClientWidth(HWND Control) {
  RECT r;
  GetClientRect(Control, &r);
  return r.right - r.left;
}

class Win32View : public ViewUnderTest {
 public:
  explicit Win32View(std::vector<std::string> Args) : w_(std::move(Args)) {}
  WindowController& Controller() override { return w_.window; }
  void Show() override { w_.form.Show(); }
  bool RunUntil(const std::function<bool()>& Done, int Ms) override { return w_.Until(Done, Ms); }
  bool SearchPanelVisible() override { return w_.Visible(kPanel2); }
  int SearchBarPosition() override {
    return static_cast<int>(SendMessageW(w_.Control(kProgressBar1), PBM_GETPOS, 0, 0));
  }
  std::vector<Box> Messages() override {
    std::vector<Box> boxes;
    for (size_t i = 0; i < w_.boxes.messages.size(); ++i)
      boxes.push_back({w_.boxes.messages[i], w_.boxes.ownerActive.at(i)});
    return boxes;
  }
  std::vector<TextRoom> Texts() override {
    std::vector<TextRoom> texts;
    // A push button draws its text inside its edge and focus frame.
    const int buttonFrame = 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
    for (int id : {kButSzukaj, kButProg, kButStop, kButDodaj, kButton4, kLabel2, kPanel3, kLabel1}) {
      HWND c = w_.Control(id);
      const std::string text = w_.Text(id);
      const bool button = id != kLabel2 && id != kPanel3 && id != kLabel1;
      texts.push_back({std::to_string(id), text, TextWidth(c, text), ClientWidth(c) - (button ? buttonFrame : 0)});
    }
    // The status bar's parts draw their text inside their borders.
    HWND status = w_.Control(kStatusBar1);
    int borders[3] = {};
    SendMessageW(status, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    for (int part : {1, 2}) {
      RECT r{};
      SendMessageW(status, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r));
      const std::string text = w_.StatusText(part);
      texts.push_back({"status part " + std::to_string(part), text, TextWidth(status, text),
                       r.right - r.left - 2 * borders[0] - 2 * borders[2]});
    }
    return texts;
  }

  void Press(Key K) override {
    const UINT vk = K == Key::Tab ? VK_TAB : K == Key::Up ? VK_UP : K == Key::Down ? VK_DOWN : VK_SPACE;
    HWND target = GetFocus() ? GetFocus() : w_.form.Handle();
    PostMessageW(target, WM_KEYDOWN, vk, 0);
    if (vk == VK_SPACE) PostMessageW(target, WM_CHAR, L' ', 0);
    PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
    w_.Settle();
  }
  bool TableHasKeyboard() override { return GetFocus() == w_.form.Grid().Handle(); }
  void ClickAbort() override { w_.Click(kButStop); }
  void ClickUpdate() override { w_.Click(kButProg); }
  void ClickSearch() override { w_.Click(kButSzukaj); }
  void ClickSkipCurrent() override { w_.Click(kCheckSkipCurrent); }
  void Answer(bool Yes) override { w_.boxes.answer = Yes; }
  std::vector<std::string> Questions() override {
    return w_.boxes.questions;
  }
  void WhileAsked(std::function<bool(const std::string&)> During) override { w_.boxes.whileOpen = std::move(During); }
  int MostBoxesOpen() override { return w_.boxes.mostOpen; }
  bool QuestionClosedByWindow() override { return w_.boxes.closeAsked; }
  int LogRowsOf(const std::string& Line) override {
    w_.Click(kButton4);
    w_.log.LogLine(Line);
    HWND memo = GetDlgItem(w_.log.Handle(), LogWindow::kMemo1);
    w_.Until([&] { return WindowText(memo).find(Line) != std::string::npos; }, 5000);
    // The rows of the last line: those after the one where it begins.
    const LRESULT begins = SendMessageW(memo, EM_LINEFROMCHAR,
                                        static_cast<WPARAM>(GetWindowTextLengthW(memo) - 1), 0);
    const LRESULT first = SendMessageW(memo, EM_LINEFROMCHAR,
                                       static_cast<WPARAM>(GetWindowTextLengthW(memo) - 1 - static_cast<int>(Line.size()) + 1), 0);
    return static_cast<int>(begins - first) + 1;
  }
  std::string NoSuchPort() override { return "COM39"; }
  void Screenshot(const std::string& Name) override { w_.Screenshot("win32-" + Name); }

 private:
  Win32Window w_;
};

const ViewFactory kWin32 = [](std::vector<std::string> Args) {
  return std::make_unique<Win32View>(std::move(Args));
};

}  // namespace

TEST(Win32ViewExpectations, TheSearchProgressMoves) { ExpectTheSearchProgressMoves(kWin32); }

TEST(Win32ViewExpectations, ABadCommandLinePortIsSaidAtOnce) { ExpectABadCommandLinePortIsSaidAtOnce(kWin32, "COM39"); }

TEST(Win32ViewExpectations, NoTextIsClipped) { ExpectNoTextClipped(kWin32); }

TEST(Win32ViewExpectations, OutcomesStayAfterAnAbortedUpdate) { ExpectOutcomesStayAfterAnAbortedUpdate(kWin32); }

TEST(Win32ViewExpectations, OneBoxAtATime) { ExpectOneBoxAtATime(kWin32); }

TEST(Win32ViewExpectations, UpdateWithNothingTickedStartsNothing) {
  ExpectUpdateWithNothingTickedStartsNothing(kWin32);
}

TEST(Win32ViewExpectations, TheLogWrapsLongLines) { ExpectTheLogWrapsLongLines(kWin32); }

TEST(Win32ViewExpectations, TheTableWorksFromTheKeyboard) { ExpectTheTableWorksFromTheKeyboard(kWin32); }

TEST(Win32ViewExpectations, AProcessThatCannotStartSaysWhy) { ExpectAProcessThatCannotStartSaysWhy(kWin32); }

TEST(Win32ViewExpectations, AnUnconfirmedRestartIsNoSuccess) { ExpectAnUnconfirmedRestartIsNoSuccess(kWin32); }

TEST(Win32ViewExpectations, ASecondUpdateStartsFromCleanCells) { ExpectASecondUpdateStartsFromCleanCells(kWin32); }

TEST(Win32ViewExpectations, ABadImageIsNamedWithWhy) { ExpectABadImageIsNamedWithWhy(kWin32, "."); }

TEST(Win32ViewExpectations, SkipCurrentLeavesCurrentCardsOut) { ExpectSkipCurrentLeavesCurrentCardsOut(kWin32); }
