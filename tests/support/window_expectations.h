#pragma once
// What the operator sees of the main window, the same for every view of the
// window controller: the hint after a search that found no card, the three
// buttons each state leaves enabled, and the expectations each view must
// meet, run against the Qt and the Win32 view through ViewUnderTest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/model/log_layout.h"
#include "app/model/window_controller.h"
#include "app/model/window_texts.h"
#include "firmware/image_fixture.h"
#include "firmware/image_info.h"
#include "tools/version_text.h"
#include "support/engine_probe.h"

namespace velt::testing {

inline const std::string kSearchHint =
    "If the base card has not been detected\r"
    "disconnect the expansion cards for updating time.\r"
    " If an expansion card has not been detected\r"
    " disconnect all other expansion cards from base card.\r"
    "All operation may only be made with power supply disconnected!";

struct Buttons {
  bool search, update, abort;
  friend bool operator==(const Buttons&, const Buttons&) = default;
};

// A state set with the buttons as they were before: the state the window
// ends in and the buttons then enabled (the port selector, the address and
// Add follow Search).
struct StateRow {
  uint8_t in, state;
  Buttons before, after;
};
inline constexpr StateRow kStateRows[] = {
    {3, 3, {false, true, true}, {true, false, false}},
    {8, 8, {true, false, false}, {false, false, true}},
    {10, 10, {true, true, false}, {false, false, true}},  // no Update while a search runs
    {14, 14, {true, true, false}, {false, false, true}},
    {22, 22, {false, false, true}, {false, false, true}},
    {29, 29, {false, false, true}, {false, false, true}},
    {2, 2, {false, true, true}, {false, true, true}},  // buttons as they were
    {0, 3, {false, true, true}, {true, false, false}},
    {1, 1, {false, true, true}, {true, false, false}},  // Update off: nothing found
};

// A main window as a test reads it, whatever its toolkit: what it shows,
// read from the toolkit's own controls.
class ViewUnderTest {
 public:
  virtual ~ViewUnderTest() = default;
  virtual WindowController& Controller() = 0;
  // Shows the window as the program does (the controller then shows state 4).
  virtual void Show() = 0;
  // Runs the UI thread's events until Done() or Ms have passed.
  virtual bool RunUntil(const std::function<bool()>& Done, int Ms) = 0;
  virtual bool SearchPanelVisible() = 0;
  virtual int SearchBarPosition() = 0;
  // The message boxes shown so far, and whether the main window was the
  // active window when each was shown.
  struct Box {
    std::string text;
    bool ownerActive;
  };
  virtual std::vector<Box> Messages() = 0;
  // Every text the window's controls show now, with the width it needs in
  // its control's font and the width the control gives it, in pixels.
  struct TextRoom {
    std::string control, text;
    int need, room;
  };
  virtual std::vector<TextRoom> Texts() = 0;
  // The operator's hands: a key to the control that has the keyboard (Tab
  // through the window as its loop takes it), the buttons, the answer to the
  // next question.
  enum class Key { Tab, Up, Down, Space, PageUp, PageDown, Home, End, Enter, Escape };
  virtual void Press(Key K) = 0;
  virtual bool TableHasKeyboard() = 0;
  // The card table's data rows in sight, and the first of them.
  virtual int TableVisibleRows() = 0;
  virtual int TableTopRow() = 0;
  // The About button and the log's button "...".
  enum class Button { About, Log };
  virtual bool ButtonHasKeyboard(Button B) = 0;
  virtual bool AboutVisible() = 0;
  virtual bool LogVisible() = 0;
  // Alt with a letter, to the main window.
  virtual void PressAlt(char Letter) = 0;
  // A key to the About window, which has the keyboard while it shows.
  virtual void PressInAbout(Key K) = 0;
  // The log window shown and given a client area of Width by Height (as
  // the operator drags its edges, the least size the window allows
  // applies), with more lines than it shows; then where its parts lie, in
  // its client area's pixels.
  struct Area {
    int left, top, width, height;
  };
  struct LogParts {
    std::string title;
    Area client, text, clear;
    bool textScrolls;  // the text area's scroll bar shows and moves
  };
  virtual LogParts ResizeLog(int Width, int Height) = 0;
  virtual void ClickAbort() = 0;
  virtual void ClickUpdate() = 0;
  virtual void ClickSearch() = 0;
  // The "Skip current" box clicked (checked, then cleared).
  virtual void ClickSkipCurrent() = 0;
  virtual void Answer(bool Yes) = 0;
  // The questions asked so far. While During is set, each question stays
  // open while During(its text) runs the window's events (as the box's own
  // loop runs them) and takes its answer. The most boxes ever open at once;
  // whether the window has closed its open question itself.
  virtual std::vector<std::string> Questions() = 0;
  virtual void WhileAsked(std::function<bool(const std::string&)> During) = 0;
  virtual int MostBoxesOpen() = 0;
  virtual bool QuestionClosedByWindow() = 0;
  // Shows the log with Line written last, and how many rows of the log's
  // text area that line takes.
  virtual int LogRowsOf(const std::string& Line) = 0;
  // A port name that names no device here.
  virtual std::string NoSuchPort() = 0;
  // With VELT_SCREENSHOTS naming a folder: the window as it is now, as
  // NAME (.png for Qt, win32-NAME.bmp for Win32) there.
  virtual void Screenshot(const std::string& Name) = 0;
};
using ViewFactory = std::function<std::unique_ptr<ViewUnderTest>(std::vector<std::string> Args)>;

// During a search the panel shows and its bar follows the engine's count.
inline void ExpectTheSearchProgressMoves(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  c.SetState(8);
  c.SetState(10);
  ASSERT_TRUE(v->RunUntil([&] { return v->SearchPanelVisible(); }, 5000)) << "the search panel shows";
  for (int count : {7, 19, 30}) {
    EngineProbe(c.Engine()).SearchProgress() = count;
    EXPECT_TRUE(v->RunUntil([&] { return v->SearchBarPosition() == count; }, 5000))
        << "the bar stays at " << v->SearchBarPosition() << " with the count at " << count;
  }
  c.SetState(12);
  EXPECT_FALSE(v->SearchPanelVisible());
}

// A port named by C= that does not open is said in a box as soon as the
// window shows, over the active main window, not at a later state.
inline void ExpectABadCommandLinePortIsSaidAtOnce(const ViewFactory& Make, const std::string& Port) {
  auto v = Make({"C=" + Port});
  v->Show();
  ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 5000)) << "no box while the window waits";
  const auto boxes = v->Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("    Error opening port ", 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("Connect the adapter, then pick its port in the list."), std::string::npos);
  EXPECT_TRUE(boxes[0].ownerActive) << "the box shows over an inactive window";
  EXPECT_EQ(v->Controller().Model().State(), 4) << "no state change brought it";
}

// Every text in the window fits its control with the fonts in use: the
// captions, the image in the status bar, the elapsed time.
inline void ExpectNoTextClipped(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  c.SetState(22);
  c.Timer1Timer();
  const auto texts = v->Texts();
  ASSERT_FALSE(texts.empty());
  bool image = false;
  for (const auto& t : texts) {
    EXPECT_LE(t.need, t.room) << t.control << " clips \"" << t.text << "\"";
    image = image || t.text.rfind("Image v", 0) == 0;
  }
  EXPECT_TRUE(image) << "the image's panel is measured";
}

// The table row showing the card at Addr (-1: none).
inline int RowOf(WindowController& C, int Addr) {
  for (int row = 1; row < CardGridModel::kRows; ++row)
    if (C.Model().Grid().Address(row) == Addr) return row;
  return -1;
}

// An update stopped by Abort: each ticked card keeps what became of it, the
// card left empty says so with its lines, and the message names it.
inline void ExpectOutcomesStayAfterAnAbortedUpdate(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  EngineProbe p(c.Engine());
  for (int a : {3, 5, 9}) {
    TickAsOurs(c.Engine(), a);
    p.EditCard(a, [](TCard& card) { card.VersionText = "v 1.01", card.AppDate = "12-05-2009"; });
  }
  c.ListFoundCards();
  c.Port().DeviceName = v->NoSuchPort();  // the written card's version is asked there
  c.SetState(14);
  p.EditCard(3, [](TCard& card) { card.Status = 36; });
  p.EditCard(5, [](TCard& card) { card.Status = 29, card.LinesDone = 451, card.Erased = true; });
  c.SetState(29);
  v->Answer(true);  // "Terminate updating?"
  v->ClickAbort();
  ASSERT_EQ(c.Model().State(), 1);
  ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 10000));
  EXPECT_EQ(v->Messages().back().text,
            "Updating stopped before its end.\rCard 5 holds no firmware now: update it again.");
  const TCards cards = c.Snapshot();
  EXPECT_EQ(cards[5].Status, 29) << "the engine's record of the cards stays until the next process";
  EXPECT_EQ(c.Cell(3, RowOf(c, 3), cards).Text, "Updating completed");
  EXPECT_EQ(c.Cell(3, RowOf(c, 5), cards).Text, "No firmware: update it again");
  EXPECT_EQ(c.Cell(3, RowOf(c, 5), cards).Bar, 451.0 / static_cast<double>(c.Firmware().Image()->Records.size())) << "how far it got";
  EXPECT_EQ(c.Cell(3, RowOf(c, 5), cards).Colour, kRed);
  EXPECT_EQ(c.Cell(3, RowOf(c, 9), cards).Text, "Not updated");
  v->Screenshot("after-abort");
}

// Abort during an update asks "Terminate updating?". The events question
// the engine comes to meanwhile (a card just restarted tells of its stored
// events) waits for that box: after its No the events question is asked
// alone, after its Yes the stop path answers it and it is never asked. A
// process that ends while the box is open closes it (a Yes given as it
// closed stops nothing), and the end's message follows it, naming the card
// on the bus that holds no firmware though it was not ticked. Never are two
// boxes open at once.
inline void ExpectOneBoxAtATime(const ViewFactory& Make) {
  enum class Then { No, Yes, ProcessEnds };
  for (const Then then : {Then::No, Then::Yes, Then::ProcessEnds}) {
    SCOPED_TRACE(then == Then::No ? "No to Terminate" : then == Then::Yes ? "Yes to Terminate" : "the process ends");
    auto v = Make({});
    v->Show();
    WindowController& c = v->Controller();
    EngineProbe p(c.Engine());
    TickAsOurs(c.Engine(), 0);
    p.EditCard(0, [](TCard& card) { card.ClearEvents = 1; });
    p.EditCard(7, [](TCard& card) { card.Present = 1, card.Erased = true; });  // in its boot loader
    c.ListFoundCards();
    c.Port().DeviceName = v->NoSuchPort();
    c.SetState(14);
    p.EditCard(0, [](TCard& card) { card.Status = 31; });
    c.SetState(31);

    // The engine's worker in its quiet wait after card 0's restart, the card
    // telling of its stored events; it counts its looks at the message.
    std::atomic<int> looks{0};
    std::atomic<bool> waiting{false};
    std::thread worker;
    auto engineWaits = [&] {
      p.LastSend() = 0;
      p.PutRx(ByteString("\x00" "e", 2));
      waiting = true;
      worker = std::thread([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ask = true;
        while (ask && !p.AbortRequested() && std::chrono::steady_clock::now() < end) {
          const uint32_t before = p.LastSend();
          p.WaitBusQuiet(ask);
          if (p.LastSend() != before) ++looks;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's cycle
        }
        waiting = false;
      });
    };
    v->WhileAsked([&](const std::string& text) {
      if (text == kEventsQuestion) return true;
      if (then == Then::ProcessEnds) {
        // Card 0 has gone on to its last wait and the update ends; the
        // engine's report comes while the box is open.
        p.EditCard(0, [](TCard& card) { card.Status = kStepQuietNext; });
        c.SetState(37);
        EXPECT_TRUE(v->RunUntil([&] { return v->QuestionClosedByWindow(); }, 5000)) << "the box stays open";
        // The end's message waits while the box is still on the screen.
        EXPECT_FALSE(v->RunUntil([&] { return !v->Messages().empty(); }, 1000)) << "a message over the open box";
        return true;
      }
      engineWaits();
      EXPECT_TRUE(v->RunUntil([&] { return looks >= 3; }, 10000)) << "the engine looked " << looks << " times";
      EXPECT_EQ(v->Questions().size(), 1u) << "a question over the open one";
      return then == Then::Yes;
    });
    v->ClickAbort();
    EXPECT_TRUE(v->RunUntil([&] { return !waiting; }, 15000)) << "the engine still waits for its answer";
    if (worker.joinable()) worker.join();
    const std::vector<std::string> asked = v->Questions();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], kTerminateQuestion);
    switch (then) {
      case Then::No:
        EXPECT_EQ(asked, (std::vector<std::string>{kTerminateQuestion, kEventsQuestion}));
        EXPECT_EQ(c.Model().State(), 31) << "the update goes on";
        break;
      case Then::Yes:
        EXPECT_EQ(asked.size(), 1u) << "the events question after the stop";
        EXPECT_TRUE(p.AbortRequested());
        EXPECT_EQ(c.Model().State(), 1);
        break;
      case Then::ProcessEnds:
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(c.Model().State(), 37) << "the late Yes stopped a finished run";
        EXPECT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 10000)) << "no end message";
        if (!v->Messages().empty()) {
          EXPECT_EQ(v->Messages().back().text,
                    "Updating completed successfully.\rCard 7 holds no firmware and was not ticked: tick it and "
                    "update it.");
        }
        break;
    }
    EXPECT_EQ(v->MostBoxesOpen(), 1);
  }
}

// After an aborted search the window says the list may be incomplete, and
// Update stays on; with no card ticked it starts nothing and says why.
inline void ExpectUpdateWithNothingTickedStartsNothing(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  c.Model().SetPort(v->NoSuchPort(), true);
  c.SetState(8);
  c.SetState(10);
  EngineProbe(c.Engine()).EditCard(4, [](TCard& card) {
    card.Present = 1;
    card.Kind = CardKind::Ours;
  });
  v->ClickAbort();
  ASSERT_EQ(c.Model().State(), 1);
  ASSERT_TRUE(c.Model().Enabled().Update);
  ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 5000)) << "the stopped search says nothing";
  EXPECT_EQ(v->Messages().back().text, "Search stopped: the list may be incomplete; search again.");
  v->ClickUpdate();
  ASSERT_FALSE(v->Messages().empty());
  EXPECT_EQ(v->Messages().back().text, "No card is ticked for updating.");
  EXPECT_EQ(c.Model().State(), 1) << "no update was started";
  EXPECT_FALSE(c.Engine().Busy());
}

// The log wraps a long line (a frame's trace) instead of scrolling sideways.
inline void ExpectTheLogWrapsLongLines(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  std::string line = "TX: ";
  for (int i = 0; i < 80; ++i) line += "EE 0A ";
  EXPECT_GT(v->LogRowsOf(line), 1);
}

// Tab reaches the card table; the arrows move between its rows; Space ticks
// and unticks the row's card, except a card of another type.
inline void ExpectTheTableWorksFromTheKeyboard(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  EngineProbe p(c.Engine());
  for (int a : {3, 5}) TickAsOurs(c.Engine(), a);
  p.EditCard(7, [](TCard& card) {
    card.Present = 1;
    card.Kind = CardKind::Other;
  });
  c.ListFoundCards();
  c.SetState(12);
  int tabs = 0;
  while (!v->TableHasKeyboard() && tabs < 20) {
    v->Press(ViewUnderTest::Key::Tab);
    ++tabs;
  }
  ASSERT_TRUE(v->TableHasKeyboard()) << "Tab never reached the table";
  EXPECT_EQ(c.Model().Grid().CurrentRow(), 1);
  auto ticked = [&](int a) { return c.Snapshot()[static_cast<size_t>(a)].Selected != 0; };
  v->Press(ViewUnderTest::Key::Space);
  EXPECT_FALSE(ticked(3));
  v->Press(ViewUnderTest::Key::Down);
  EXPECT_EQ(c.Model().Grid().CurrentRow(), 2);
  v->Press(ViewUnderTest::Key::Space);
  EXPECT_FALSE(ticked(5));
  v->Press(ViewUnderTest::Key::Down);
  v->Press(ViewUnderTest::Key::Space);
  EXPECT_FALSE(ticked(7)) << "a card of another type stays as it is";
  v->Press(ViewUnderTest::Key::Down);
  EXPECT_EQ(c.Model().Grid().CurrentRow(), 3) << "the last card's row is the end";
  v->Press(ViewUnderTest::Key::Up);
  v->Press(ViewUnderTest::Key::Up);
  v->Press(ViewUnderTest::Key::Space);
  EXPECT_TRUE(ticked(3));
  EXPECT_TRUE(v->TableHasKeyboard()) << "the arrows stay in the table";
}

// Search or Update pressed while the port does not open (its adapter pulled
// out since it was picked): the window says why and is as it was before the
// press; no card's cell changes (the card the engine would have begun with
// is not marked failed).
inline void ExpectAProcessThatCannotStartSaysWhy(const ViewFactory& Make) {
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "Update" : "Search");
    auto v = Make({});
    v->Show();
    WindowController& c = v->Controller();
    EngineProbe p(c.Engine());
    for (int a : {0, 3}) {
      TickAsOurs(c.Engine(), a);
      p.EditCard(a, [](TCard& card) { card.VersionText = "v 1.01", card.AppDate = "12-05-2009"; });
    }
    c.ListFoundCards();
    c.SetState(12);
    ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 5000)) << "the search's hint";
    c.Model().SetPort(v->NoSuchPort(), true);
    const size_t boxes = v->Messages().size();
    const Controls buttons = c.Model().Enabled();
    auto cells = [&] {
      std::vector<std::string> texts;
      const TCards cards = c.Snapshot();
      for (int a : {0, 3})
        for (int col = 1; col <= 3; ++col) texts.push_back(c.Cell(col, RowOf(c, a), cards).Text);
      return texts;
    };
    const std::vector<std::string> before = cells();
    if (update)
      v->ClickUpdate();
    else
      v->ClickSearch();  // its warning first
    const std::string said = PortNotOpenMessage(v->NoSuchPort(), c.Port().LastOpenError());
    ASSERT_TRUE(v->RunUntil([&] { return v->Messages().size() > boxes && v->Messages().back().text == said; }, 10000))
        << "no word of the port: " << (v->Messages().size() > boxes ? v->Messages().back().text : "");
    EXPECT_NE(said.find(v->NoSuchPort()), std::string::npos);
    EXPECT_EQ(c.Model().State(), 12) << "back as before the press";
    EXPECT_EQ(c.Model().Enabled(), buttons);
    EXPECT_FALSE(v->SearchPanelVisible());
    EXPECT_EQ(cells(), before);
    EXPECT_FALSE(c.Engine().Busy());
  }
}

// A card written whose reset into its application went unanswered (it may
// wait in its boot loader) is no success: its cell and the end message say
// so, with what to do.
inline void ExpectAnUnconfirmedRestartIsNoSuccess(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  EngineProbe p(c.Engine());
  for (int a : {2, 6}) TickAsOurs(c.Engine(), a);
  c.ListFoundCards();
  c.Port().DeviceName = v->NoSuchPort();
  c.SetState(14);
  p.EditCard(2, [](TCard& card) { card.Status = kStepQuietNext; });
  p.EditCard(6, [](TCard& card) { card.Status = kStepQuietNext, card.ResetUnanswered = true; });
  c.SetState(37);
  ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 10000));
  EXPECT_EQ(v->Messages().back().text,
            "Updating completed with errorrs!\rCard 6 is written, but its restart was not confirmed: power the card "
            "off and on, then search again.");
  const TCards cards = c.Snapshot();
  EXPECT_EQ(c.Cell(3, RowOf(c, 2), cards).Text, "Updating completed");
  EXPECT_EQ(c.Cell(3, RowOf(c, 6), cards).Text, "Written, restart not confirmed");
  EXPECT_EQ(c.Cell(3, RowOf(c, 6), cards).Colour, kRed);
}

// A second update after an aborted one starts from clean cells: no outcome,
// stage or version read back of the first shows as the second's, and a card
// the second never reaches ends not updated.
inline void ExpectASecondUpdateStartsFromCleanCells(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  EngineProbe p(c.Engine());
  for (int a : {3, 9}) {
    TickAsOurs(c.Engine(), a);
    p.EditCard(a, [](TCard& card) { card.VersionText = "v 1.01", card.AppDate = "12-05-2009"; });
  }
  c.ListFoundCards();
  c.Port().DeviceName = v->NoSuchPort();
  // The first update writes both cards; card 3 reads back its new version.
  c.SetState(14);
  for (int a : {3, 9}) p.EditCard(a, [](TCard& card) { card.Status = kStepQuietNext; });
  c.SetState(37);
  c.VersionReadBack(3, AppVersion{"305", "24122026"});
  ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 10000));
  TCards cards = c.Snapshot();
  ASSERT_EQ(c.Cell(3, RowOf(c, 9), cards).Text, "Updating completed");
  ASSERT_EQ(c.Cell(2, RowOf(c, 3), cards).Text, "v 3.05 24-12-2026");
  // The second begins (every status and line count back to 0, as the engine
  // begins an update) and is aborted while card 3 is identified.
  for (int a : {3, 9}) p.EditCard(a, [](TCard& card) { card.Status = 0, card.LinesDone = 0; });
  c.SetState(14);
  cards = c.Snapshot();
  for (int a : {3, 9}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(c.Cell(3, RowOf(c, a), cards).Text, "") << "the first update's outcome shows as the second's";
    EXPECT_EQ(c.Cell(2, RowOf(c, a), cards).Text, "v 1.01 12-05-2009") << "the search's version until a read-back";
  }
  p.EditCard(3, [](TCard& card) { card.Status = kStepIdentify; });
  c.SetState(15);
  v->Answer(true);  // "Terminate updating?"
  v->ClickAbort();
  ASSERT_EQ(c.Model().State(), 1);
  cards = c.Snapshot();
  EXPECT_EQ(c.Cell(3, RowOf(c, 3), cards).Text, "Not updated");
  EXPECT_EQ(c.Cell(3, RowOf(c, 9), cards).Text, "Not updated") << "never reached by the second update";
}

// An image named by P= that does not load is named, with why, before the
// program ends.
inline void ExpectABadImageIsNamedWithWhy(const ViewFactory& Make, const std::string& Folder) {
  const std::string bad = Folder + "/velt-bad-format.img";
  // A valid header of format version 10, which this program does not read.
  std::ofstream(bad, std::ios::binary) << ImageHead("1.0", "1262304000", "10");
  auto v = Make({"P=" + bad});
  std::remove(bad.c_str());
  ASSERT_EQ(v->Messages().size(), 1u) << "the program ended without a word";
  EXPECT_EQ(v->Messages()[0].text, "Selected file is not valid\r" + bad +
                                       ":\rformat version '10' is not 09\rThe program ends; start it again with a "
                                       "valid image.");
}

// A card the search found running the image's firmware reads "Already
// current"; with "Skip current" checked (it is not at first) Update leaves
// such cards out, and with nothing else ticked starts nothing and says why.
inline void ExpectSkipCurrentLeavesCurrentCardsOut(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  const std::string image = CardVersionOf(c.Firmware().Image()->Records);
  ASSERT_EQ(image.size(), 4u) << "the built-in image tells its firmware's version";
  const char digits[3] = {image[0], image[2], image[3]};
  EngineProbe p(c.Engine());
  for (int a : {2, 4}) {
    TickAsOurs(c.Engine(), a);
    p.EditCard(a, [&](TCard& card) {
      std::copy(digits, digits + 3, card.VersionDigits);
      if (a == 4) card.VersionDigits[2] = digits[2] == '0' ? '1' : '0';  // another version
      card.VersionText = CardVersionText(std::string_view(card.VersionDigits, 3));
      card.AppDate = "16-12-2026";
    });
  }
  c.ListFoundCards();
  c.SetState(12);
  ASSERT_TRUE(v->RunUntil([&] { return !v->Messages().empty(); }, 5000)) << "the search's hint";
  TCards cards = c.Snapshot();
  EXPECT_EQ(c.Cell(3, RowOf(c, 2), cards).Text, "Already current");
  EXPECT_EQ(c.Cell(3, RowOf(c, 4), cards).Text, "");
  EXPECT_FALSE(c.Model().SkipCurrent()) << "off at first: every ticked card is written";
  v->ClickSkipCurrent();
  ASSERT_TRUE(c.Model().SkipCurrent());
  // Only the current card ticked: nothing to update.
  c.Model().SetPort(v->NoSuchPort(), true);
  p.EditCard(4, [](TCard& card) { card.Selected = 0; });
  const size_t boxes = v->Messages().size();
  v->ClickUpdate();
  ASSERT_TRUE(v->RunUntil([&] { return v->Messages().size() > boxes; }, 5000));
  EXPECT_EQ(v->Messages().back().text, "Every card ticked already runs the image's firmware.");
  EXPECT_EQ(c.Model().State(), 12) << "no update was started";
  EXPECT_EQ(c.Snapshot()[2].Selected, 0) << "the current card is left out";
  // Both ticked: only the older one stays for the update (which does not
  // begin here: the port does not open).
  p.EditCard(2, [](TCard& card) { card.Selected = 1; });
  p.EditCard(4, [](TCard& card) { card.Selected = 1; });
  v->ClickUpdate();
  cards = c.Snapshot();
  EXPECT_EQ(cards[2].Selected, 0);
  EXPECT_EQ(cards[4].Selected, 1);
  v->ClickSkipCurrent();
  EXPECT_FALSE(c.Model().SkipCurrent());
}

// The log window's parts follow its size: the text area fills the width
// and reaches the bottom, with a scroll bar once it holds more than it
// shows; CLS lies whole inside the window, over neither the text nor its
// scroll bar, also in a window dragged smaller than the button allows. Its
// title is the log's own.
inline void ExpectTheLogFollowsItsSize(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  using Area = ViewUnderTest::Area;
  auto inside = [](const Area& In, const Area& Out) {
    return In.left >= Out.left && In.top >= Out.top && In.left + In.width <= Out.left + Out.width &&
           In.top + In.height <= Out.top + Out.height;
  };
  auto apart = [](const Area& A, const Area& B) {
    return A.left + A.width <= B.left || B.left + B.width <= A.left || A.top + A.height <= B.top ||
           B.top + B.height <= A.top;
  };
  const struct {
    int width, height;
  } sizes[] = {{870, 640}, {420, 300}, {1000, 700}, {300, 640}, {40, 30}};  // within a 1024 by 768 screen
  for (const auto& size : sizes) {
    SCOPED_TRACE("the log at " + std::to_string(size.width) + " by " + std::to_string(size.height));
    const ViewUnderTest::LogParts p = v->ResizeLog(size.width, size.height);
    EXPECT_EQ(p.title, kLogTitle);
    if (size.width >= kLogMinWidth && size.height >= kLogMinHeight) {
      EXPECT_EQ(p.client.width, size.width) << "the window takes the width";
      EXPECT_EQ(p.client.height, size.height) << "the window takes the height";
    }
    EXPECT_TRUE(inside(p.clear, p.client)) << "CLS is cut off or lost at " << p.clear.left << "," << p.clear.top
                                           << " in a window " << p.client.width << " wide";
    EXPECT_GT(p.clear.width, 0);
    EXPECT_TRUE(inside(p.text, p.client));
    EXPECT_TRUE(apart(p.text, p.clear)) << "CLS lies over the text or its scroll bar";
    EXPECT_EQ(p.text.left, 0);
    EXPECT_EQ(p.text.width, p.client.width) << "the text follows the window's width";
    EXPECT_EQ(p.text.top + p.text.height, p.client.height) << "the text reaches the window's bottom";
    EXPECT_TRUE(p.textScrolls) << "no scroll bar over more lines than the text area shows";
  }
}

// Enter presses the button that has the keyboard; the About window closes
// on Escape and on Enter.
inline void ExpectEnterPressesButtonsAndTheAboutClosesOnItsKeys(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  using B = ViewUnderTest::Button;
  using K = ViewUnderTest::Key;
  auto tabTo = [&](B Button) {
    for (int tabs = 0; tabs < 20 && !v->ButtonHasKeyboard(Button); ++tabs) v->Press(K::Tab);
    return v->ButtonHasKeyboard(Button);
  };
  for (K closing : {K::Escape, K::Enter}) {
    SCOPED_TRACE(closing == K::Escape ? "Escape" : "Enter");
    ASSERT_TRUE(tabTo(B::About)) << "Tab never reached the About button";
    v->Press(K::Enter);
    ASSERT_TRUE(v->RunUntil([&] { return v->AboutVisible(); }, 5000)) << "Enter did not press the About button";
    v->PressInAbout(closing);
    EXPECT_TRUE(v->RunUntil([&] { return !v->AboutVisible(); }, 5000)) << "the About window stays";
  }
  ASSERT_TRUE(tabTo(B::Log)) << "Tab never reached the log's button";
  v->Press(K::Enter);
  EXPECT_TRUE(v->RunUntil([&] { return v->LogVisible(); }, 5000)) << "Enter did not press the log's button";
}

// The card table's page keys stay within its cards: Page Down and End go
// no further than the last card and scroll no empty rows into sight, Page
// Up goes back a page, Home brings the first row back; with a few cards
// and with every row full.
inline void ExpectTheTableStaysWithinItsRows(const ViewFactory& Make) {
  using K = ViewUnderTest::Key;
  for (int cards : {3, CardGridModel::kRows - 1}) {
    SCOPED_TRACE(std::to_string(cards) + " cards");
    auto v = Make({});
    v->Show();
    WindowController& c = v->Controller();
    for (int a = 0; a < cards; ++a) TickAsOurs(c.Engine(), a);
    c.ListFoundCards();
    c.SetState(12);
    for (int tabs = 0; tabs < 20 && !v->TableHasKeyboard(); ++tabs) v->Press(K::Tab);
    ASSERT_TRUE(v->TableHasKeyboard()) << "Tab never reached the table";
    const int shown = v->TableVisibleRows(), last = cards;
    ASSERT_GT(shown, 1);
    auto row = [&] { return c.Model().Grid().CurrentRow(); };
    auto inSight = [&](const char* After) {
      const int top = v->TableTopRow();
      EXPECT_LE(top, row()) << After << ": the current row is above the rows in sight";
      EXPECT_LT(row(), top + shown) << After << ": the current row is below the rows in sight";
      EXPECT_LE(top + shown - 1, std::max(last, shown)) << After << ": empty rows scrolled into sight";
    };
    v->Press(K::PageDown);
    EXPECT_EQ(row(), std::min(last, 1 + shown));
    inSight("Page Down");
    v->Press(K::PageDown);
    v->Press(K::PageDown);
    EXPECT_EQ(row(), last) << "Page Down stops at the last card";
    inSight("Page Down at the end");
    v->Press(K::PageUp);
    EXPECT_EQ(row(), std::max(1, last - shown));
    inSight("Page Up");
    v->Press(K::End);
    EXPECT_EQ(row(), last);
    inSight("End");
    v->Press(K::Home);
    EXPECT_EQ(row(), 1);
    EXPECT_EQ(v->TableTopRow(), 1) << "Home brings the first row back";
    EXPECT_TRUE(v->TableHasKeyboard()) << "the page keys stay in the table";
  }
}

// Alt with a button's letter presses it: Search (no port yet: it says so),
// Add (the address box's card 0, which turns Update on), Update (no port:
// it says so too), Abort during a search.
inline void ExpectAltPressesTheMainButtons(const ViewFactory& Make) {
  auto v = Make({});
  v->Show();
  WindowController& c = v->Controller();
  const Captions keys = WindowCaptions("");
  v->PressAlt(keys.SearchKey);
  ASSERT_TRUE(v->RunUntil([&] { return v->Messages().size() == 1; }, 5000)) << "Alt+S did not press Search";
  EXPECT_EQ(v->Messages().back().text, kNoPortMessage);
  v->PressAlt(keys.AddKey);
  ASSERT_TRUE(v->RunUntil([&] { return RowOf(c, 0) == 1; }, 5000)) << "Alt+D did not press Add";
  ASSERT_TRUE(c.Model().Enabled().Update);
  v->PressAlt(keys.UpdateKey);
  ASSERT_TRUE(v->RunUntil([&] { return v->Messages().size() == 2; }, 5000)) << "Alt+U did not press Update";
  EXPECT_EQ(v->Messages().back().text, kNoPortMessage);
  c.Model().SetPort(v->NoSuchPort(), true);
  c.SetState(8);
  c.SetState(10);
  v->PressAlt(keys.AbortKey);
  EXPECT_TRUE(v->RunUntil([&] { return c.Model().State() == 1; }, 5000)) << "Alt+A did not press Abort";
}

}  // namespace velt::testing
