// The expectations every view of the window controller meets, against the
// Win32 view.
#include <gtest/gtest.h>

#include "win32_window_fixture.h"

#include <commctrl.h>

#include <cctype>
#include <map>

#include "serial/win32_text.h"
#include "support/window_expectations.h"

using namespace velt;
using namespace velt::testing;

namespace {

// The width Text needs in Control's font, in pixels.
int TextWidth(HWND Control, const std::string& Text) {
  // A fresh device context has the system font selected, so the control's own font goes in before
  // measuring; without it the width would be that of another font.
  HDC dc = GetDC(Control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)));
  const std::wstring wide = WideFromUtf8(Text);
  SIZE size{};
  // The length counts UTF-16 units, not the bytes of Text: "Ü" is two bytes in UTF-8 but one unit
  // here.
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  // The old font goes back before the context is released, so the control's font is not left
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(Control, dc);
  return size.cx;
}

int ClientWidth(HWND Control) {
  RECT r;
  GetClientRect(Control, &r);
  return r.right - r.left;
}

// Adapts one real window to the interface the shared expectations are written against. Input goes
// in as window messages or clicks, and most answers are read back from the live controls, so a
// test sees what the operator would. Calls that depend on the queue being worked off end in Settle
// or Until.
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
    // The two lists run in parallel, one entry for each box; at() throws if a message was recorded
    // without its owner's state.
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
      // Room is what is left for the text. With an edge of 2 pixels the frame is 2 * (2 + 1) = 6,
      // so a button 75 wide has 69; labels and the panel have their whole client width.
      texts.push_back({std::to_string(id), text, TextWidth(c, text), ClientWidth(c) - (button ? buttonFrame : 0)});
    }
    // The status bar's parts draw their text inside their borders.
    HWND status = w_.Control(kStatusBar1);
    // The status bar fills in the side border, the top and bottom border, and the gap between
    // parts, in that order. Only the first and the last take away width: a part 100 wide with
    // borders 0, 2, 2 has 100 - 0 - 4 = 96 left.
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

  static UINT VirtualKey(Key K) {
    static const std::map<Key, UINT> keys = {{Key::Tab, VK_TAB},       {Key::Up, VK_UP},          {Key::Down, VK_DOWN},
                                             {Key::Space, VK_SPACE},   {Key::PageUp, VK_PRIOR},   {Key::PageDown, VK_NEXT},
                                             {Key::Home, VK_HOME},     {Key::End, VK_END},        {Key::Enter, VK_RETURN},
                                             {Key::Escape, VK_ESCAPE}};
    // A key missing from the table throws here, so a new Key value needs its row above.
    return keys.at(K);
  }
  // A key as the keyboard sends it to Target: down, its character, up.
  void KeyTo(HWND Target, Key K) {
    const UINT vk = VirtualKey(K);
    // The messages are posted, not sent, so that they pass through the message loop and its
    // keyboard handling, as typed keys do.
    PostMessageW(Target, WM_KEYDOWN, vk, 0);
    if (vk == VK_SPACE) PostMessageW(Target, WM_CHAR, L' ', 0);
    // The last parameter says one repeat, with bit 30 (the key was down) and bit 31 (it is being
    // released) set, as in a real key-up.
    PostMessageW(Target, WM_KEYUP, vk, 0xC0000001);
    w_.Settle();
  }
  // The keyboard goes to the main window: it is made the active one first.
  void Press(Key K) override {
    if (GetActiveWindow() != w_.form.Handle()) {
      SetActiveWindow(w_.form.Handle());
      w_.Settle();
    }
    // GetFocus is null when no window of this thread has the keyboard; the key then goes to the
    // main window itself.
    KeyTo(GetFocus() ? GetFocus() : w_.form.Handle(), K);
  }
  // Alt and a letter as the keyboard sends them: the system key down (its
  // character is made from it as the loop translates it) and up; bit 29:
  // Alt held.
  void PressAlt(char Letter) override {
    if (GetActiveWindow() != w_.form.Handle()) {
      SetActiveWindow(w_.form.Handle());
      w_.Settle();
    }
    HWND target = GetFocus() ? GetFocus() : w_.form.Handle();
    // The virtual key of a letter is its capital's ASCII code: 'a' gives 0x41. The cast keeps a
    // negative char out of toupper, where it would be undefined.
    const WPARAM vk = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(Letter)));
    PostMessageW(target, WM_SYSKEYDOWN, vk, 0x20000001);
    PostMessageW(target, WM_SYSKEYUP, vk, 0xE0000001);
    w_.Settle();
  }
  bool TableHasKeyboard() override { return GetFocus() == w_.form.Grid().Handle(); }
  int TableVisibleRows() override { return w_.form.Grid().VisibleRows(); }
  int TableTopRow() override { return w_.form.Grid().TopRow(); }
  bool ButtonHasKeyboard(Button B) override { return GetFocus() == w_.Control(B == Button::About ? kSpeedButton1 : kButton4); }
  bool AboutVisible() override { return IsWindowVisible(w_.about->Handle()) != FALSE; }
  bool LogVisible() override { return IsWindowVisible(w_.log.Handle()) != FALSE; }
  void PressInAbout(Key K) override {
    HWND about = w_.about->Handle(), focus = GetFocus();
    // The focus counts only if it is the about window or a child of it; otherwise the key goes to
    // the about window, never to a control of another window.
    KeyTo(focus && (focus == about || IsChild(about, focus)) ? focus : about, K);
  }
  LogParts ResizeLog(int Width, int Height) override {
    LogWindow& log = w_.log;
    log.Show();
    HWND window = log.Handle(), memo = GetDlgItem(window, LogWindow::kMemo1), clear = GetDlgItem(window, LogWindow::kButton1);
    // Enough lines to overflow the memo. A second call with another size finds them there and adds
    // none.
    if (log.Lines().size() < 300)
      for (int i = 0; i < 300; ++i) log.LogLine("RX: 0" + std::to_string(i));
    // The memo may take up the lines later than LogLine returns, so its own row count is waited
    // for. Running out of time is not reported here; measuring goes on with the rows there are.
    w_.Until([&] { return SendMessageW(memo, EM_GETLINECOUNT, 0, 0) >= 300; }, 5000);
    // Width and Height are meant for the client area. The rectangle grows by the frame and its
    // left and top turn negative, so the differences are used: 400 with 8 on each side runs from
    // -8 to 408, 416 in all.
    RECT outer{0, 0, Width, Height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    w_.Settle();
    // Gives a control's place in the log window's client coordinates, the same ones as the client
    // area returned beside it.
    auto area = [&](HWND Control) {
      RECT r;
      GetWindowRect(Control, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      return Area{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    RECT client;
    GetClientRect(window, &client);
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_PAGE;
    // The style alone does not prove there is anything to scroll. nMax is inclusive, hence the +
    // 1: a range of 0 to 299 with a page of 20 is 300 > 20.
    const bool scrolls = (GetWindowLongPtrW(memo, GWL_STYLE) & WS_VSCROLL) && GetScrollInfo(memo, SB_VERT, &bar) &&
                         bar.nMax - bar.nMin + 1 > static_cast<int>(bar.nPage);
    return {WindowText(window), Area{0, 0, client.right, client.bottom}, area(memo), area(clear), scrolls};
  }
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
    // Despite its name, the value above is the row of the text's last character; this one is the
    // row of Line's first. With 500 characters and a Line of 120 they are characters 499 and 380;
    // on rows 41 and 39 that makes 3 rows. Line must be ASCII, as its bytes are counted as
    // characters, and must end the memo's text.
    const LRESULT first = SendMessageW(memo, EM_LINEFROMCHAR,
                                       static_cast<WPARAM>(GetWindowTextLengthW(memo) - 1 - static_cast<int>(Line.size()) + 1), 0);
    return static_cast<int>(begins - first) + 1;
  }
  // The machine running the tests must have no port of this name; the bad command line test below
  // relies on the same one.
  std::string NoSuchPort() override { return "COM39"; }
  void Screenshot(const std::string& Name) override { w_.Screenshot("win32-" + Name); }

 private:
  Win32Window w_;
};

// Every call builds a new view with a window of its own, so an expectation chooses the command
// line and no state passes from one window to the next.
const ViewFactory kWin32 = [](std::vector<std::string> Args) {
  return std::make_unique<Win32View>(std::move(Args));
};

}  // namespace

// The tests from here on only hand the factory to the shared expectations; what is checked is
// changed there, and how this window is driven or read is changed in Win32View.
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

TEST(Win32ViewExpectations, TheLogFollowsItsSize) { ExpectTheLogFollowsItsSize(kWin32); }

TEST(Win32ViewExpectations, EnterPressesButtonsAndTheAboutClosesOnItsKeys) {
  ExpectEnterPressesButtonsAndTheAboutClosesOnItsKeys(kWin32);
}

TEST(Win32ViewExpectations, TheTableStaysWithinItsRows) { ExpectTheTableStaysWithinItsRows(kWin32); }

TEST(Win32ViewExpectations, AltPressesTheMainButtons) { ExpectAltPressesTheMainButtons(kWin32); }
