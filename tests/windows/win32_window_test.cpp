// The Win32 window as the operator sees it, driven by window messages:
// captions, enabled and visible controls, the card table's cells, the log,
// the message boxes, the About window.
#include <gtest/gtest.h>

#include "win32_window_fixture.h"

#include <commctrl.h>

#include <algorithm>

#include "app/win32/window_setup.h"
#include "support/window_expectations.h"
#include "velt_version.h"

using namespace velt;
using namespace velt::testing;

namespace {
Buttons Read(const Win32Window& w) { return {w.Enabled(kButSzukaj), w.Enabled(kButProg), w.Enabled(kButStop)}; }
}  // namespace

TEST(Win32Window, StartsReadyWithItsCaptionsAndPorts) {
  Win32Window w;
  ASSERT_TRUE(w.loaded);
  w.form.Show();
  EXPECT_EQ(w.State(), 4);
  EXPECT_EQ(WindowText(w.form.Handle()), "VELT-1 PE/RE FLASH program v." + w.window.Header().Version);
  const std::pair<int, const char*> captions[] = {
      // The buttons' texts mark their Alt letters; they show as "Search", "Update", "Abort", "Add".
      {kButSzukaj, "&Search"}, {kButProg, "&Update"}, {kButStop, "&Abort"}, {kButDodaj, "A&dd"},
      {kLabel2, "Select COM port"}, {kComboBox1, "---"}, {kPanel3, "Search ..."}, {kButton4, "..."},
      {kLabel1, "VELT 1 PE"}, {kSpinEdit1, "0"},
  };
  for (auto [id, text] : captions) EXPECT_EQ(w.Text(id), text) << id;
  EXPECT_EQ(Read(w), (Buttons{true, false, false}));
  for (int id : {kComboBox1, kSpinEdit1, kButDodaj}) EXPECT_TRUE(w.Enabled(id)) << id;
  EXPECT_FALSE(w.Visible(kPanel2));
  ASSERT_EQ(SendMessageW(w.Control(kComboBox1), CB_GETCOUNT, 0, 0), 2);
  wchar_t item[64] = L"";
  SendMessageW(w.Control(kComboBox1), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(Narrow(item), "COM41  Test adapter");
  EXPECT_EQ(GetDlgCtrlID(w.form.Grid().Handle()), kGridVelt);
}

TEST(Win32Window, StatesSetTheButtonsAndTheControlsFollowSearch) {
  Win32Window w;
  w.form.Show();
  for (const StateRow& r : kStateRows) {
    SCOPED_TRACE(int(r.in));
    w.window.Model().SetEnabled({r.before.search, r.before.update, r.before.abort});
    w.window.SetState(r.in);
    EXPECT_EQ(w.State(), r.state);
    EXPECT_EQ(Read(w), r.after);
    for (int id : {kComboBox1, kSpinEdit1, kSpinEdit1Arrows, kButDodaj}) EXPECT_EQ(w.Enabled(id), r.after.search) << id;
  }
}

// The port of C= is tried as the window shows; one that does not open is
// said at once, with its reason, not only when Search is pressed.
TEST(Win32Window, APortNamedOnTheCommandLineThatDoesNotOpenIsSaidAtOnce) {
  // The list holds COM41 and COM42: a name of a listed port picks its item.
  struct Row {
    std::string arg, port;
    int items;  // in the port list afterwards
  } rows[] = {
      {"C=42", "COM42", 2},
      {"C=COM42", "COM42", 2},
      {"c=com42", "COM42", 2},
      {"C=\\\\.\\COM42", "\\\\.\\COM42", 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arg);
    Win32Window w({r.arg});
    w.form.Show();
    // The trial runs on the engine's worker; its result comes back through
    // the window's messages, and the box's text is queued with it.
    ASSERT_TRUE(w.Until([&] { return !w.window.Engine().Busy() && !w.window.Model().PendingMessage().empty(); },
                        10000));
    EXPECT_EQ(w.window.Model().PortName(), r.port);
    EXPECT_FALSE(w.window.Model().PortOk());
    EXPECT_EQ(w.window.Model().PendingMessage(), "    Error opening port " + r.port + "!    \r" + r.port +
                                                   ": no such device\r"
                                                   "Connect the adapter, then pick its port in the list.");
    HWND combo = w.Control(kComboBox1);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), r.items);
    EXPECT_EQ(w.form.PortDevices().at(static_cast<size_t>(SendMessageW(combo, CB_GETCURSEL, 0, 0))), r.port);
  }
  Win32Window none;
  none.form.Show();
  EXPECT_EQ(none.window.Model().PendingMessage(), "");
}

// Descriptions come from the system as UTF-8 and show as it wrote them.
TEST(Win32Window, APortsDescriptionShowsWhateverItsCharacters) {
  Win32Window w({}, {{"COM41", "Prolific USB-to-Serial Comm Port \xe2\x80\x93 \xc3\x9c" "bertragung"},
                     {"COM42", "USB \xe4\xb8\xb2\xe8\xa1\x8c\xe7\xab\xaf\xe5\x8f\xa3"}});
  w.form.Show();
  const std::wstring shown[] = {L"COM41  Prolific USB-to-Serial Comm Port \u2013 \u00dcbertragung",
                                L"COM42  USB \u4e32\u884c\u7aef\u53e3"};
  HWND combo = w.Control(kComboBox1);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  for (int i = 0; i < 2; ++i) {
    wchar_t item[256] = L"";
    ASSERT_LT(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0), 256);
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), shown[i]);
  }
}

TEST(Win32Window, ButtonsRefuseWithoutAUsablePortAndLogThePick) {
  Win32Window w;
  w.form.Show();
  w.Click(kButSzukaj);
  w.Click(kButProg);
  ASSERT_EQ(w.boxes.messages.size(), 2u);
  EXPECT_EQ(w.boxes.messages[0], "    COM port not selected!   ");
  EXPECT_EQ(w.boxes.messages[1], "    COM port not selected!   ");
  EXPECT_EQ(w.State(), 4);

  w.PickPort(1);  // COM42: no such port
  const std::vector<std::string> want = {"---1", "---2", "---3", "---4", "Selected COM COM42", "---5", "---6",
                                         "! Bad open COM COM42"};
  // The trial's result is logged when it comes back from the engine's worker.
  ASSERT_TRUE(w.Until([&] { return w.log.Lines().size() >= want.size() && !w.window.Engine().Busy(); }, 10000));
  const std::vector<std::string> lines = w.log.Lines();
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(want.size())), want);
  w.Click(kButSzukaj);
  ASSERT_EQ(w.boxes.messages.size(), 3u);
  EXPECT_EQ(w.boxes.messages[2], "    Error opening port COM42!    ");
  EXPECT_EQ(w.State(), 4);

  // CLS empties the log.
  w.Click(kButton4);
  EXPECT_TRUE(IsWindowVisible(w.log.Handle()));
  SendMessageW(GetDlgItem(w.log.Handle(), LogWindow::kButton1), BM_CLICK, 0, 0);
  EXPECT_TRUE(w.log.Lines().empty());
}

TEST(Win32Window, AddTicksAndClicksInTheCardTable) {
  Win32Window w;
  w.form.Show();
  SetWindowTextW(w.Control(kSpinEdit1), L"5");
  w.Click(kButDodaj);
  EXPECT_EQ(w.window.Model().Grid().Address(1), 5);
  EXPECT_EQ(w.Cell(1, 1).Text, "5");
  EXPECT_EQ(w.Cell(2, 1).Text, "Manual ");
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(true));
  EXPECT_TRUE(w.Enabled(kButProg));
  w.Click(kButDodaj);  // already there: nothing
  EXPECT_EQ(w.window.Model().Grid().Address(2), -1);

  w.ClickCell(0, 1);
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(false));
  w.ClickCell(1, 1);  // not the box
  w.ClickCell(0, 2);  // no card
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(false));
  w.window.SetState(14);  // an update runs: no ticks
  w.ClickCell(0, 1);
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(false));
  w.window.SetState(1);
  w.ClickCell(0, 1);
  EXPECT_EQ(w.Cell(0, 1).GlyphCode, CardGridModel::BoxGlyph(true));
}

TEST(Win32Window, SearchEndShowsTheHintOnceIdle) {
  Win32Window w;
  w.form.Show();
  w.window.SetState(8);
  // The search panel shows on the next tick of its timer, and hides at 12.
  SendMessageW(w.form.Handle(), WM_TIMER, 2, 0);
  EXPECT_TRUE(w.Visible(kPanel2));
  w.window.SetState(12);
  EXPECT_EQ(w.State(), 13);
  EXPECT_FALSE(w.Visible(kPanel2));
  EXPECT_TRUE(w.boxes.messages.empty()) << "shown once the window is idle";
  ASSERT_TRUE(w.Until([&] { return !w.boxes.messages.empty(); }, 5000));
  EXPECT_EQ(w.boxes.messages.back(), std::string("VELT-1 PE/RE card not found\r") + velt::testing::kSearchHint);
}

TEST(Win32Window, AbortAsksDuringAnUpdateAndCloseIsRefusedWhileItRuns) {
  Win32Window w;
  w.form.Show();
  w.window.SetState(14);
  EXPECT_FALSE(w.CloseAccepted());
  w.boxes.answer = false;
  w.Click(kButStop);
  ASSERT_EQ(w.boxes.questions.size(), 1u);
  EXPECT_EQ(w.boxes.questions[0],
            "Terminate updating?\rTermintation of updating will make the device unusable!");
  EXPECT_EQ(w.State(), 14);
  w.boxes.answer = true;
  w.Click(kButStop);
  EXPECT_EQ(w.State(), 1);
  EXPECT_EQ(Read(w), (Buttons{true, false, false}));
  // Abort in state 1 resets the window.
  w.Click(kButStop);
  EXPECT_EQ(w.State(), 4);
  EXPECT_EQ(w.Text(kComboBox1), "---");
  EXPECT_TRUE(w.CloseAccepted());
}

TEST(Win32Window, AboutListsTheBuiltInImageAndAClickClosesIt) {
  Win32Window w;
  w.form.Show();
  w.Click(kSpeedButton1);
  HWND about = w.about->Handle();
  EXPECT_TRUE(IsWindowVisible(about));
  EXPECT_EQ(WindowText(about), "");
  HWND list = w.about->List();
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  wchar_t line[128] = L"";
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(Narrow(line).rfind("Firmware v." + w.window.Header().Version, 0), 0u) << Narrow(line);
  EXPECT_TRUE(Narrow(line).ends_with(" (Memory)")) << Narrow(line);
  SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(Narrow(line), "Loader   v.1.1b 2009.12.02 EN");
  SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(Narrow(line), std::string("FlashVelt1PE ") + kProjectVersion + " (" + kGitDescription + ")");
  SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  EXPECT_FALSE(IsWindowVisible(about));
}

TEST(Win32Window, TheStatusBarShowsTheElapsedTimeOfAnUpdate) {
  Win32Window w;
  w.form.Show();
  HWND status = w.Control(kStatusBar1);
  RECT bar, client;
  GetWindowRect(status, &bar);
  GetClientRect(w.form.Handle(), &client);
  EXPECT_GT(bar.bottom - bar.top, 0);
  EXPECT_EQ(bar.right - bar.left, client.right);
  const auto elapsed = [&] { return w.StatusText(1); };
  EXPECT_EQ(elapsed(), "");
  w.window.SetState(14);
  w.window.SetState(22);  // memory clearing starts the count
  SendMessageW(w.form.Handle(), WM_TIMER, 1, 0);
  EXPECT_EQ(elapsed().substr(0, 6), "00:00:") << elapsed();
  w.window.SetState(1);
  w.Click(kButStop);  // the reset clears it
  EXPECT_EQ(elapsed(), "");
}

TEST(Win32Window, TheStatusBarsLastPanelShowsTheImage) {
  Win32Window w;
  w.form.Show();
  const std::string panel = w.StatusText(2);
  EXPECT_EQ(panel.rfind("Image v" + w.window.Header().Version + ", ", 0), 0u) << panel;
  EXPECT_TRUE(panel.ends_with(", built in")) << panel;
  // The date as the About window writes it.
  w.Click(kSpeedButton1);
  wchar_t line[128] = L"";
  SendMessageW(w.about->List(), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  const std::string date = panel.substr(panel.find(", ") + 2, panel.rfind(", ") - panel.find(", ") - 2);
  EXPECT_FALSE(date.empty());
  EXPECT_NE(Narrow(line).find(date), std::string::npos) << Narrow(line) << " / " << date;
}

TEST(Win32Window, ThePortListIsMadeAgainAsItOpensKeepingTextAndPick) {
  struct Row {
    const char* name;
    int pick;              // item picked first, or -1
    const char* typed;     // else the text typed, or nullptr
    std::vector<PortInfo> after;
    const char* text;      // the box's text after opening
    int selected;          // the item selected then
  } rows[] = {
      {"picked port moves down", 1, nullptr, {{"COM40", ""}, {"COM41", "Test adapter"}, {"COM42", ""}}, "COM42", 2},
      {"picked port gone", 0, nullptr, {{"COM42", ""}}, "COM41  Test adapter", -1},
      {"typed text", -1, "COM7", {{"COM40", ""}, {"COM41", ""}, {"COM42", ""}}, "COM7", -1},
      {"nothing picked", -1, nullptr, {{"COM40", ""}}, "---", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Win32Window w;
    w.form.Show();
    HWND combo = w.Control(kComboBox1);
    if (r.pick >= 0) w.PickPort(r.pick);
    // The pick's trial has told its result (on the engine's worker).
    ASSERT_TRUE(w.Until([&] { return !w.window.Engine().Busy(); }, 10000));
    w.Settle();
    if (r.typed) SetWindowTextW(combo, Wide(r.typed).c_str());
    const size_t logged = w.log.Lines().size();
    w.window.PortLister = [&r] { return r.after; };
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(r.after.size()));
    EXPECT_EQ(w.form.PortDevices().size(), r.after.size());
    EXPECT_EQ(w.Text(kComboBox1), r.text);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), r.selected);
    EXPECT_EQ(w.log.Lines().size(), logged) << "nothing is tried or logged";
  }
}

TEST(Win32Window, APortTypedAndEnteredIsTriedAsAPickedOne) {
  struct Row {
    const char* typed;
    const char* tried;  // the port tried, or nullptr
  } rows[] = {
      {"COM43", "COM43"},
      {"  COM44 ", "COM44"},
      {"---", nullptr},
      {"", nullptr},
      {"COM41  Test adapter", nullptr},  // the picked item's own text
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    Win32Window w;
    w.form.Show();
    HWND combo = w.Control(kComboBox1);
    w.PickPort(0);
    // The pick's own trial has told its result before the typing begins.
    ASSERT_TRUE(w.Until([&] { return !w.window.Engine().Busy(); }, 10000));
    w.Settle();
    SetWindowTextW(combo, Wide(r.typed).c_str());
    const std::vector<std::string> before = w.log.Lines();
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    SendMessageW(info.hwndItem, WM_KEYDOWN, VK_RETURN, 0);
    const std::string port = r.tried ? r.tried : "";
    const std::vector<std::string> want = {"---3", "---4", "Selected COM " + port, "---5", "---6",
                                           "! Bad open COM " + port};
    // A trial's result is logged when it comes back from the engine's worker.
    w.Until([&] { return !w.window.Engine().Busy() && w.log.Lines().size() >= before.size() + want.size(); },
            r.tried ? 10000 : 200);
    const std::vector<std::string> lines = w.log.Lines();
    const std::vector<std::string> added(lines.begin() + static_cast<long>(before.size()), lines.end());
    if (!r.tried) {
      EXPECT_TRUE(added.empty()) << added.front();
      continue;
    }
    ASSERT_GE(added.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(added.begin(), added.begin() + static_cast<long>(want.size())), want);
    w.Click(kButSzukaj);
    ASSERT_FALSE(w.boxes.messages.empty());
    EXPECT_EQ(w.boxes.messages.back(), "    Error opening port " + port + "!    ");
  }
}

TEST(Win32Window, TheKeyboardMovesBetweenTheEnabledControlsAndPressesThem) {
  Win32Window w;
  w.form.Show();
  // The focus, as the id of the window's control that holds it (the port
  // box's text is the port box's).
  const auto focused = [&] {
    HWND f = GetFocus();
    while (f && GetParent(f) != w.form.Handle()) f = GetParent(f);
    return f ? GetDlgCtrlID(f) : 0;
  };
  const auto key = [&](UINT Vk) {
    PostMessageW(GetFocus(), WM_KEYDOWN, Vk, 0);
    PostMessageW(GetFocus(), WM_KEYUP, Vk, 0xC0000001);
    w.Settle();
  };
  ASSERT_EQ(focused(), kButSzukaj) << "the first control has the keyboard";
  struct Row {
    uint8_t state;
    std::vector<int> tabs;  // the controls Tab reaches in turn, from the first
  } rows[] = {
      {4, {kCheckSkipCurrent, kComboBox1, kSpeedButton1, kButton4, kGridVelt, kSpinEdit1, kButDodaj, kButSzukaj}},
      {10, {kSpeedButton1, kButton4, kGridVelt, kButStop}},  // a search runs: Abort only
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.state));
    w.window.SetState(r.state);
    SetFocus(GetNextDlgTabItem(w.form.Handle(), nullptr, FALSE));
    for (int id : r.tabs) {
      key(VK_TAB);
      EXPECT_EQ(focused(), id);
    }
  }
  // Abort turned off with the keyboard on it: the next control takes it.
  w.window.SetState(1);
  EXPECT_NE(focused(), 0);
  EXPECT_TRUE(IsWindowEnabled(GetFocus()));

  // Space presses the focused button (no port: the box says so).
  SetFocus(w.Control(kButSzukaj));
  key(VK_SPACE);
  ASSERT_EQ(w.boxes.messages.size(), 1u);
  EXPECT_EQ(w.boxes.messages[0], "    COM port not selected!   ");
  // Enter in the port box, through the loop, tries the port typed.
  SetWindowTextW(w.Control(kComboBox1), L"COM45");
  SetFocus(w.Control(kComboBox1));
  key(VK_RETURN);
  const std::vector<std::string> lines = w.log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Selected COM COM45"), lines.end());
}

TEST(Win32Window, TheCardTablesColumnsHaveRoomForTheirTextsInTheFontInUse) {
  Win32Window w;
  w.form.Show();
  HWND grid = w.form.Grid().Handle();
  HDC dc = GetDC(grid);
  HFONT font = UiFont(8, false);  // the table's
  HGDIOBJ old = SelectObject(dc, font);
  RECT client;
  GetClientRect(grid, &client);
  for (int col = 0; col < CardGridModel::kColumns; ++col) {
    const RECT cell = w.form.Grid().CellRect(col, 0);
    for (const std::string& text : CardGridModel::ColumnTexts(col)) {
      SIZE size{};
      const std::wstring wide = Wide(text);
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
      EXPECT_GE(cell.right - cell.left, size.cx + 4) << col << ": " << text;
    }
    EXPECT_LE(cell.right, client.right) << col << ": the table stays within the grid";
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(grid, dc);
}

// The program's own question box, shown for real: the window closes it as
// its No would, from inside the box's own loop.
namespace {
MessageBoxes* gBoxes = nullptr;
bool gBoxWasOpen = false;
// The box of this thread titled as the questions are.
HWND OpenQuestionBox() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND Wnd, LPARAM P) -> BOOL {
        if (WindowText(Wnd) != kQuestionTitle || !IsWindowVisible(Wnd)) return TRUE;
        *reinterpret_cast<HWND*>(P) = Wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}
}  // namespace

TEST(Win32MessageBoxes, TheWindowClosesItsOpenQuestionAsItsNoWould) {
  Win32Window w;
  w.form.Show();
  MessageBoxes boxes;
  gBoxes = &boxes;
  gBoxWasOpen = false;
  const UINT_PTR closing = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR Id, DWORD) {
    KillTimer(nullptr, Id);
    gBoxWasOpen = OpenQuestionBox() != nullptr;
    gBoxes->CloseQuestion();
  });
  // Should it stay open, the test still ends.
  const UINT_PTR guard = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR Id, DWORD) {
    KillTimer(nullptr, Id);
    if (HWND box = OpenQuestionBox()) PostMessageW(box, WM_COMMAND, IDYES, 0);
  });
  EXPECT_FALSE(boxes.Question(w.form.Handle(), kTerminateQuestion));
  KillTimer(nullptr, closing);
  KillTimer(nullptr, guard);
  EXPECT_TRUE(gBoxWasOpen) << "the box was not open";
  boxes.CloseQuestion();  // none is open: nothing happens
  gBoxes = nullptr;
}

// While the log window is hidden its text area is left alone (under Wine
// each append costs time that grows with the text); every line logged
// meanwhile is there, in order, once it is shown.
TEST(Win32Window, AHiddenLogTakesItsLinesWhenShown) {
  Win32Window w;
  w.form.Show();
  HWND memo = GetDlgItem(w.log.Handle(), LogWindow::kMemo1);
  ASSERT_FALSE(IsWindowVisible(w.log.Handle()));
  std::vector<std::string> want;
  for (int i = 0; i < 50; ++i) want.push_back("TX: EE EE 0" + std::to_string(i));
  for (const std::string& line : want) w.log.LogLine(line);
  w.Until([] { return false; }, 300);  // ten times the log's pacing
  EXPECT_EQ(GetWindowTextLengthW(memo), 0) << "the hidden log's text area was written";
  w.Click(kButton4);
  ASSERT_TRUE(IsWindowVisible(w.log.Handle()));
  const std::string text = WindowText(memo);
  std::string joined;
  for (const std::string& line : want) joined += (joined.empty() ? "" : "\r\n") + line;
  EXPECT_NE(text.find(joined), std::string::npos) << "not every line, or not in order, once shown";
  w.log.LogLine("RX: EE 0A");
  EXPECT_TRUE(w.Until([&] { return WindowText(memo).find("RX: EE 0A") != std::string::npos; }, 5000))
      << "a line logged while it shows reaches it";
}

// Enter presses a push button that took the keyboard from a click or from
// the program, not only one reached with Tab (which the dialog keys make
// the default button).
TEST(Win32Window, EnterPressesAButtonNotReachedWithTab) {
  Win32Window w;
  w.form.Show();
  HWND about = w.Control(kSpeedButton1);
  SetFocus(about);
  ASSERT_EQ(GetFocus(), about);
  PostMessageW(about, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(about, WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_TRUE(w.Until([&] { return IsWindowVisible(w.about->Handle()) != FALSE; }, 5000));
  EXPECT_EQ(w.boxes.messages.size(), 0u);
}
