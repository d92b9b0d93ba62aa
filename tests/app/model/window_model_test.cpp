// The main window's decisions, without a window: the state table, the
// buttons, the port box, the search panel's timer.
#include "app/model/window_model.h"
#include "support/window_expectations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velt;

namespace {


TCards With(std::initializer_list<std::pair<int, int>> PresentKinds, int FailedAddr = -1) {
  TCards c{};
  for (auto [addr, kind] : PresentKinds) {
    c[static_cast<size_t>(addr)].Present = 1;
    c[static_cast<size_t>(addr)].Kind = static_cast<CardKind>(kind);
  }
  // A card fails only when ticked for the update.
  if (FailedAddr >= 0) c[static_cast<size_t>(FailedAddr)].Status = 2, c[static_cast<size_t>(FailedAddr)].Selected = 1;
  return c;
}

// Cards present, of Kind, ticked.
TCards Ticked(std::initializer_list<std::pair<int, int>> PresentKinds) {
  TCards c = With(PresentKinds);
  // Copying Present rather than setting 1 leaves the addresses without a card unticked.
  for (TCard& card : c) card.Selected = card.Present;
  return c;
}

// The starting controls for tests that must tell "left alone" from "rewritten". The second value
// is Update. No state that sets the controls ends in this combination, so a row expecting kMixed
// proves that the state did not touch them.
constexpr Controls kMixed{false, true, true};
constexpr auto K = ElapsedTimer::Keep, Stop = ElapsedTimer::Stop, Start = ElapsedTimer::Start;

}  // namespace

TEST(WindowModel, StateTable) {
  // Kind 1 is the kind the program updates; kind 2 is a foreign card. The rows below hold
  // references to these tables, so the tables have to outlive them.
  const TCards none{}, ours = With({{3, 1}}), others = With({{5, 2}}), failed = With({{3, 1}}, 3);
  // The state asked for and the state reached can differ: 0 is taken as 3, and 38 and 255 are
  // taken as 37. In state 1 the Update control depends on the cards, on with a card of kind 1 and
  // off with only kind 2. In 37 a card with status 2 changes the message.
  struct Row {
    uint8_t in;
    const TCards& cards;
    uint8_t state;
    Controls after;
    bool clearStatuses;
    ElapsedTimer timer1;
    bool fillPorts, hidePanel;
    const char* message;  // nullptr: none queued
  } rows[] = {
      {1, ours, 1, {true, true, false}, true, Stop, false, false, nullptr},
      {1, others, 1, {true, false, false}, true, Stop, false, false, nullptr},
      {2, none, 2, kMixed, false, Stop, false, false, nullptr},
      {3, none, 3, {true, false, false}, false, K, false, false, nullptr},
      {0, none, 3, {true, false, false}, false, K, false, false, nullptr},
      {4, none, 4, kMixed, false, Stop, true, false, nullptr},
      {8, none, 8, {false, false, true}, false, K, false, false, nullptr},
      {10, none, 10, {false, false, true}, false, K, false, false, nullptr},
      {11, none, 11, {false, false, true}, false, K, false, false, nullptr},
      {13, none, 13, kMixed, false, K, false, false, nullptr},
      {14, none, 14, {false, false, true}, false, K, false, false, nullptr},
      {20, none, 20, kMixed, false, Start, false, false, nullptr},
      {22, none, 22, kMixed, false, Start, false, false, nullptr},
      {34, none, 34, kMixed, false, Stop, false, false, nullptr},
      {37, none, 37, {true, true, false}, false, Stop, false, false, "Updating completed successfully."},
      {38, none, 37, {true, true, false}, false, Stop, false, false, "Updating completed successfully."},
      {255, none, 37, {true, true, false}, false, Stop, false, false, "Updating completed successfully."},
      {37, failed, 37, {true, true, false}, false, Stop, false, false, "Updating completed with errorrs!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.in));
    // A fresh model for each row, so no state, control or message is carried over from the row
    // before.
    WindowModel m;
    m.SetEnabled(kMixed);
    const StateActions a = m.SetState(r.in, r.cards);
    EXPECT_EQ(a.State, r.state);
    EXPECT_EQ(m.State(), r.state);
    // The controls are both returned to the window and kept in the model, and the two must agree;
    // otherwise a later state that keeps the controls would keep the wrong ones.
    EXPECT_EQ(a.Enabled, r.after);
    EXPECT_EQ(m.Enabled(), r.after);
    EXPECT_EQ(a.ClearStatuses, r.clearStatuses);
    EXPECT_EQ(a.Timer1, r.timer1);
    EXPECT_EQ(a.FillPortList, r.fillPorts);
    EXPECT_EQ(a.ClearElapsedText, r.fillPorts) << "state 4 clears the elapsed time too";
    EXPECT_EQ(a.HideSearchPanel, r.hidePanel);
    EXPECT_EQ(a.Message.has_value(), r.message != nullptr);
    if (r.message) {
      EXPECT_EQ(*a.Message, r.message);
      EXPECT_EQ(m.PendingMessage(), r.message);
    }
  }
}

// A process the adapter's disconnection ended says so, and what became of
// the cards, instead of its usual end: never "completed successfully" with
// cards left unwritten. The end's other actions stay.
TEST(WindowModel, AProcessEndedByTheAdapterDisconnectedSaysSo) {
  const TCards ours = With({{3, 1}, {5, 1}}), failed = With({{3, 1}, {5, 1}}, 3);
  struct Row {
    uint8_t end;
    const TCards& cards;
    // The address of the card being written when the adapter went away, or -1 for none. It adds
    // the line that names the card, as "Card 3 was being updated" in the first row.
    int inProgress;
    const char* message;
  } rows[] = {
      {37, failed, 3,
       "The adapter was disconnected!\rUpdating stopped before its end.\rCard 3 was being updated and may hold no "
       "firmware now.\rReconnect the adapter, search again\rand update the cards not updated."},
      {37, ours, -1,
       "The adapter was disconnected!\rUpdating stopped before its end.\rReconnect the adapter, search again\rand "
       "update the cards not updated."},
      {12, ours, -1, "The adapter was disconnected!\rThe search stopped.\rReconnect the adapter and search again."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    WindowModel m;
    // The cause has to be recorded before SetState, which picks the message from it. With the
    // cause Disconnected, 37 no longer reports completion even when no card has failed, as the
    // second row shows.
    m.ProcessEndedBy(ProcessEnd::Disconnected, r.inProgress);
    const StateActions a = m.SetState(r.end, r.cards);
    ASSERT_TRUE(a.Message.has_value());
    EXPECT_EQ(*a.Message, r.message);
    // The next process, not ended so, has its usual end again.
    m.ProcessEndedBy(ProcessEnd::Completed, -1);
    EXPECT_EQ(*m.SetState(37, ours).Message, "Updating completed successfully.");
  }
}

// The update's own reports change nothing but the state (the card table is
// repainted by every state).
TEST(WindowModel, ReportsWithoutActionsKeepEverything) {
  for (uint8_t n : {15, 23, 27, 28, 29, 31, 35, 36}) {
    SCOPED_TRACE(int(n));
    WindowModel m;
    m.SetEnabled(kMixed);
    // One card of kind 1 is present, so a state that wrongly recomputed Update from the table
    // would turn the control on or off here as state 1 does.
    const StateActions a = m.SetState(n, With({{1, 1}}));
    EXPECT_EQ(a.State, n);
    EXPECT_EQ(a.Enabled, kMixed);
    EXPECT_FALSE(a.ClearStatuses || a.FillPortList || a.ClearElapsedText || a.HideSearchPanel);
    EXPECT_EQ(a.Timer1, ElapsedTimer::Keep);
    EXPECT_FALSE(a.Message.has_value());
  }
}

TEST(WindowModel, SearchEndListsTheCardsAndQueuesTheHint) {
  WindowModel m;
  m.SetEnabled({false, false, true});
  // The cards are given out of order on purpose: the grid lists them by ascending address from row
  // 1, so 4, 9, 2 become rows 2, 3, 1. Kind does not matter for the listing, but one card of kind
  // 1 is enough to keep state 12 and turn Update on.
  StateActions a = m.SetState(12, With({{4, 2}, {9, 1}, {2, 1}}));
  EXPECT_EQ(a.State, 12);
  EXPECT_EQ(a.Enabled, (Controls{true, true, false}));
  EXPECT_TRUE(a.ClearStatuses && a.HideSearchPanel);
  EXPECT_EQ(m.PendingMessage(), velt::testing::kSearchHint);
  EXPECT_EQ(m.Grid().Address(1), 2);
  EXPECT_EQ(m.Grid().Address(2), 4);
  EXPECT_EQ(m.Grid().Address(3), 9);
  // A row past the last card answers -1, not address 0.
  EXPECT_EQ(m.Grid().Address(4), -1);

  // Nothing of our kind: 13, the "not found" line first, Update as it was.
  for (bool updateBefore : {false, true}) {
    // Run with Update off and then on, since only both values together show that the control is
    // kept and not set to a constant.
    m.SetEnabled({false, updateBefore, true});
    a = m.SetState(12, With({{4, 2}}));
    EXPECT_EQ(a.State, 13);
    EXPECT_EQ(m.State(), 13);
    EXPECT_EQ(a.Enabled, (Controls{true, updateBefore, false}));
    EXPECT_EQ(m.PendingMessage(), "VELT-1 PE/RE card not found\r" + velt::testing::kSearchHint);
    EXPECT_EQ(m.Grid().Address(1), 4);
    EXPECT_EQ(m.Grid().Address(2), -1) << "the rows of the earlier listing are cleared";
  }
  // The message is taken once.
  EXPECT_EQ(m.TakePendingMessage(), "VELT-1 PE/RE card not found\r" + velt::testing::kSearchHint);
  EXPECT_EQ(m.PendingMessage(), "");
}

// The ranges are inclusive and together cover states 1 to 37 without a gap, so a change to what
// one state allows shows up under its own number.
TEST(WindowModel, WhatEachStateAllows) {
  struct Row {
    int from, to;
    AbortPress abort;
    bool closeRefused, clicks;
  } rows[] = {
      {1, 1, AbortPress::Reset, false, true},
      {2, 2, AbortPress::AskThenStop, true, false},  // a failed card: the update goes on
      {3, 3, AbortPress::Nothing, false, false},
      {4, 7, AbortPress::Reset, false, true},
      {8, 8, AbortPress::Stop, true, true},
      {9, 11, AbortPress::Stop, true, false},
      {12, 12, AbortPress::Stop, false, true},
      {13, 13, AbortPress::Nothing, false, false},
      {14, 36, AbortPress::AskThenStop, true, false},
      {37, 37, AbortPress::Reset, false, true},
  };
  for (const Row& r : rows) {
    for (int s = r.from; s <= r.to; ++s) {
      SCOPED_TRACE(s);
      WindowModel m;
      // AssignState puts the model straight into the state without a card table. So 12 stays 12
      // here, where SetState without a card of kind 1 would move on to 13, and the two can be
      // checked apart.
      m.AssignState(static_cast<uint8_t>(s));
      EXPECT_EQ(m.AbortPressed(), r.abort);
      EXPECT_EQ(m.CloseRefused(), r.closeRefused);
      EXPECT_EQ(m.ClicksAllowed(), r.clicks);
      std::string message;
      // A ticked card of kind 1 is handed over so that the answer does not hinge on an empty
      // table. Only Ignore is told apart from the other answers: a press is ignored in exactly
      // those states that also refuse to close the window.
      EXPECT_EQ(m.UpdatePressed(message, Ticked({{3, 1}})) == UpdatePress::Ignore, r.closeRefused)
          << "Update does nothing while running";
    }
  }
}

TEST(WindowModel, SearchAndUpdateButtons) {
  const TCards ours = Ticked({{3, 1}, {5, 2}}), none{}, others = Ticked({{5, 2}}), bootLoader = Ticked({{4, 0}});
  TCards unticked = ours;
  // The card of kind 2 at address 5 stays ticked in this copy. Update must still refuse, because a
  // tick on a foreign card gives it nothing to write.
  unticked[3].Selected = 0;
  // The missing name is checked before the failed opening: an empty port with ok false reports
  // "not selected", not an error opening it. A port that failed to open stops Search, while Update
  // still starts, so the two buttons do not share one check.
  struct Row {
    std::string port;
    bool ok;
    const TCards& cards;
    SearchPress search;
    std::string searchMessage;
    UpdatePress update;
    std::string updateMessage;
  } rows[] = {
      {"", false, ours, SearchPress::Refuse, "    COM port not selected!   ", UpdatePress::Refuse,
       "    COM port not selected!   "},
      {"", true, none, SearchPress::Refuse, "    COM port not selected!   ", UpdatePress::Refuse,
       "    COM port not selected!   "},
      {"COM3", false, ours, SearchPress::Refuse, "    Error opening port COM3!    ", UpdatePress::Start, ""},
      {"COM3", true, ours, SearchPress::Start,
       "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!", UpdatePress::Start, ""},
      // A card in its boot loader (no type known yet) ticked by hand is written.
      {"COM3", true, bootLoader, SearchPress::Start,
       "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!", UpdatePress::Start, ""},
      // Nothing an update would write: it does not start (it used to end
      // "completed successfully" having written nothing).
      {"COM3", true, none, SearchPress::Start,
       "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!", UpdatePress::Refuse,
       "No card is ticked for updating."},
      {"COM3", true, unticked, SearchPress::Start,
       "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!", UpdatePress::Refuse,
       "No card is ticked for updating."},
      {"COM3", true, others, SearchPress::Start,
       "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!", UpdatePress::Refuse,
       "No card is ticked for updating."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port + (r.ok ? " ok" : " failed"));
    WindowModel m;
    // State 4 is one in which nothing runs; in a running state Update would be ignored before the
    // port and the cards were looked at.
    m.AssignState(4);
    m.SetPort(r.port, r.ok);
    std::string message;
    EXPECT_EQ(m.SearchPressed(message), r.search);
    EXPECT_EQ(message, r.searchMessage);
    // Cleared so that the text left by the search press cannot pass for the update's own. A row in
    // which Update starts expects an empty message.
    message.clear();
    EXPECT_EQ(m.UpdatePressed(message, r.cards), r.update);
    EXPECT_EQ(message, r.updateMessage);
  }
}

// The calls follow the port box in use: PortChanging, then PortPicked with the name, then
// PortTried with the result. Each returns its log lines, and PortTried takes the name from the
// pick before it, so the order matters.
TEST(WindowModel, PortBoxLogLines) {
  WindowModel m;
  // Starts from a failed port, so that PortOk being true after PortChanging shows the change has
  // reset it.
  m.SetPort("", false);
  EXPECT_EQ(m.PortChanging(), (std::vector<std::string>{"---1", "---2"}));
  EXPECT_TRUE(m.PortOk()) << "before any trial";
  EXPECT_EQ(m.PortPicked("COM1"), (std::vector<std::string>{"---3", "---4", "Selected COM COM1", "---5"}));
  EXPECT_EQ(m.PortName(), "COM1");
  EXPECT_EQ(m.PortTried(false), (std::vector<std::string>{"---6", "! Bad open COM COM1"}));
  EXPECT_FALSE(m.PortOk());
  // Typed text: PortOk again, the name kept.
  m.PortChanging();
  EXPECT_TRUE(m.PortOk());
  EXPECT_EQ(m.PortName(), "COM1");
  m.PortPicked("COM2");
  // A port that opens logs four lines and one that fails logs two, with different step numbers, so
  // the log alone tells which way the trial went.
  EXPECT_EQ(m.PortTried(true), (std::vector<std::string>{"---7", "---8", "Opened COM COM2", "---9"}));
  EXPECT_TRUE(m.PortOk());
  // Reset and ready clear the name.
  for (uint8_t s : {3, 4}) {
    // Picked again on each turn, because the state set on the turn before has already emptied the
    // name.
    m.PortPicked("COM2");
    m.SetState(s, TCards{});
    EXPECT_EQ(m.PortName(), "") << int(s);
  }
}

// One model goes through all the ticks in order, since Show depends on what came before: the first
// tick in 8 shows the panel and the second does not. State 12 hides it, so the later tick in 10
// shows it again. Progress is read in 8, 10 and 11 but not in 9.
TEST(WindowModel, SearchPanelFollowsTheSearch) {
  WindowModel m;
  struct Tick {
    uint8_t state;
    bool show, hide, read;
  } ticks[] = {
      {4, false, false, false},  {8, true, false, true},   {8, false, false, true},
      {9, false, false, false},  {10, false, false, true}, {11, false, false, true},
      {12, false, true, false},  {10, true, false, true},  {29, false, false, false},
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(int(t.state));
    m.AssignState(t.state);
    const SearchPanelTick r = m.Timer2Tick();
    EXPECT_EQ(r.Show, t.show);
    EXPECT_EQ(r.Hide, t.hide);
    EXPECT_EQ(r.ReadProgress, t.read);
  }
  // The stop path hides it: the next search shows it afresh.
  m.AssignState(8);
  // The panel is still up from the tick in state 10 above. Without this call the model would take
  // it as shown and the next tick would not ask for it.
  m.HideSearchPanel();
  EXPECT_TRUE(m.Timer2Tick().Show);
  // The bar follows the progress up to its end at 30 and stays there: 17 gives 17, while 45 gives
  // 30.
  for (auto [progress, bar] : {std::pair{0, 0}, {17, 17}, {30, 30}, {45, 30}})
    EXPECT_EQ(WindowModel::SearchBarPosition(progress), bar) << progress;
}

TEST(WindowModel, AddOnlyBetweenProcessesAndUpdateFollowsARow) {
  WindowModel m;
  m.SetState(4, TCards{});
  ASSERT_FALSE(m.Enabled().Update);
  TCards cards = With({{1, 1}});
  m.SetState(1, cards);  // lists card 1
  // Listing card 1 in state 1 has just turned Update on. It is switched off again so that the
  // successful Add below can be seen to turn it on.
  m.SetEnabled({true, false, false});
  EXPECT_FALSE(m.AddPressed(1, cards).Added) << "present already";
  EXPECT_FALSE(m.Enabled().Update);
  // Address 9 takes the next free row, 2, after card 1; the row number is not the address.
  const CardGridModel::AddResult r = m.AddPressed(9, cards);
  EXPECT_TRUE(r.Added);
  EXPECT_EQ(r.Row, 2);
  EXPECT_TRUE(m.Enabled().Update);
  // 14 belongs to a running update. A refused Add must also leave the grid as it was, so row 3
  // stays empty.
  m.AssignState(14);
  EXPECT_FALSE(m.AddPressed(10, cards).Added) << "while an update runs";
  EXPECT_EQ(m.Grid().Address(3), -1);
}

TEST(WindowModel, SlowAdapterNoteOnceForEachPort) {
  // One latency that earns a note and one that does not. Control is the place where the latency is
  // set, and the note has to repeat it.
  const AdapterLatency slow{16, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"}, fast{1, "x"};
  // The model remembers the port it has given a note for, so the second step stays silent and a
  // slow adapter on another port is noted again. A port without a latency reading, nullopt, gets
  // no note.
  struct Step {
    std::string port;
    std::optional<AdapterLatency> latency;
    bool noted;
  } steps[] = {
      {"/dev/ttyUSB0", slow, true},
      {"/dev/ttyUSB0", slow, false},  // the same port again
      {"/dev/ttyUSB1", fast, false},
      {"/dev/ttyS0", std::nullopt, false},
      {"/dev/ttyUSB2", slow, true},
  };
  WindowModel m;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.port);
    // The port has to be picked and opened before the latency is handed in, because the note names
    // the port and AdapterLatencyRead is not given it.
    m.PortPicked(s.port);
    m.PortTried(true);
    const std::vector<std::string> lines = m.AdapterLatencyRead(s.latency);
    if (!s.noted) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Note: " + SlowAdapterNote(s.port, s.latency));
    EXPECT_NE(lines[0].find(slow.Control), std::string::npos) << lines[0];  // where to lower it
  }
}

// When an update ends (completed, or stopped by Abort or a No), each ticked
// card keeps what became of it in its state cell, even once the statuses are
// cleared, until the next search or update; the message names each card on
// the bus left without firmware, ticked or not.
TEST(WindowModel, EachTickedCardKeepsItsOutcomeUntilTheNextProcess) {
  TCards cards = Ticked({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 1}});
  cards[1].Status = 36;  // written
  cards[2].Status = 29, cards[2].LinesDone = 451, cards[2].Erased = true;  // stopped while written
  cards[3].Status = 2, cards[3].Erased = true;  // failed after its memory was cleared
  cards[4].Status = 0;  // not reached
  cards[5].Selected = 0;  // not ticked
  cards[6].Status = 2;  // failed before its memory was cleared
  cards[7].Selected = 0, cards[7].Erased = true;  // found in its boot loader, not ticked
  cards[8].Erased = true;  // in its boot loader, ticked, not reached
  struct Case {
    uint8_t end;
    std::string message;
  } cases[] = {
      {1,
       "Updating stopped before its end.\rCard 2 holds no firmware now: update it again.\rCard 3 holds no firmware "
       "now: update it again.\rCard 7 holds no firmware and was not ticked: tick it and update it.\rCard 8 holds no "
       "firmware and was not reached: update it again."},
      {37,
       "Updating completed with errorrs!\rCard 2 holds no firmware now: update it again.\rCard 3 holds no firmware "
       "now: update it again.\rCard 7 holds no firmware and was not ticked: tick it and update it.\rCard 8 holds no "
       "firmware and was not reached: update it again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.end));
    WindowModel m;
    m.Grid().ListFoundCards(cards);  // rows 1 to 6: addresses 1 to 6
    m.Grid().RememberStateText(3, "Memory clearing");
    m.Grid().RememberStateText(6, "Device identification");
    m.AssignState(29);
    m.ProcessEndedBy(c.end == 1 ? ProcessEnd::Interrupted : ProcessEnd::Completed, -1);
    const StateActions a = m.SetState(c.end, cards);
    ASSERT_TRUE(a.Message.has_value());
    EXPECT_EQ(*a.Message, c.message);
    EXPECT_FALSE(a.ClearStatuses) << "the engine's record of the cards stays until the next process";
    // What the window then shows, whatever the statuses say meanwhile.
    TCards shown = cards;
    for (TCard& card : shown) card.Status = 0;
    const struct {
      int addr;
      CardResult outcome;
      std::string text;
      Rgb colour;
    } rows[] = {
        {1, CardResult::Updated, "Updating completed", kBlue},
        {2, CardResult::NoFirmware, "No firmware: update it again", kRed},
        {3, CardResult::NoFirmware, "No firmware: update it again", kRed},  // its failure is in the log
        {4, CardResult::NotStarted, "Not updated", kBlue},
        {5, CardResult::NotTicked, "", kBlue},
        {6, CardResult::Failed, "Error! Device identification", kRed},
        {7, CardResult::NotTicked, "No firmware", kBlue},
        {8, CardResult::NotStarted, "Not updated", kBlue},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.addr);
      EXPECT_EQ(m.Grid().Outcome(r.addr), r.outcome);
      const CellLook l = m.Grid().Cell(3, r.addr, shown, 1568);
      EXPECT_EQ(l.Text, r.text);
      EXPECT_EQ(l.Colour, r.colour);
      EXPECT_EQ(l.Bar.has_value(), r.addr == 2) << "a card left empty shows how far it got, when it got anywhere";
      if (r.addr == 2) {
        EXPECT_DOUBLE_EQ(*l.Bar, 451.0 / 1568);
      }
    }
    EXPECT_EQ(m.Grid().CardsWithoutFirmware(shown), (std::vector<int>{2, 3, 7, 8}));
    // The version read back from a written card shows in its version cell.
    m.Grid().RecordReadBack(1, AppVersion{"103", "17122026"});
    EXPECT_EQ(m.Grid().Cell(2, 1, shown, 1568).Text, "v 1.03 17-12-2026");
    // The next search forgets them.
    m.SetState(8, shown);
    EXPECT_EQ(m.Grid().Outcome(2), CardResult::NotTicked);
    EXPECT_EQ(m.Grid().Cell(2, 1, shown, 1568).Text, " ");
  }
}

// A card written whose reset into its application went unanswered is not a
// success: its cell and the end message say so, with what to do.
TEST(WindowModel, AnUnconfirmedRestartIsNoSuccess) {
  const std::string line =
      "\rCard 2 is written, but its restart was not confirmed: power the card off and on, then search again.";
  struct Case {
    bool secondConfirmed;
    uint8_t end;  // 37, or 1: the operator stopped it
    std::string message;
  } cases[] = {
      {true, 37, "Updating completed successfully."},
      {false, 37, "Updating completed with errorrs!" + line},
      {false, 1, "Updating stopped before its end." + line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TCards cards = Ticked({{1, 1}, {2, 1}});
    cards[1].Status = cards[2].Status = 36;
    cards[2].ResetUnanswered = !c.secondConfirmed;
    WindowModel m;
    m.Grid().ListFoundCards(cards);
    m.AssignState(36);
    m.ProcessEndedBy(c.end == 1 ? ProcessEnd::Interrupted : ProcessEnd::Completed, -1);
    const StateActions a = m.SetState(c.end, cards);
    ASSERT_TRUE(a.Message.has_value());
    EXPECT_EQ(*a.Message, c.message);
    EXPECT_EQ(m.Grid().Cell(3, 2, cards, 1568).Text, c.secondConfirmed ? "Updating completed" : "Written, restart not confirmed");
  }
}

// An update the operator stopped before any card was emptied says nothing
// more; a stopped search records no outcome.
TEST(WindowModel, AStopThatEmptiedNoCardQueuesNoMessage) {
  // Card 1 was written and card 2 was not reached. Neither has Erased set, so there is no card to
  // warn about and the stop in state 1 stays silent, though the outcomes are still recorded.
  TCards cards = Ticked({{1, 1}, {2, 1}});
  cards[1].Status = 36;
  WindowModel m;
  m.AssignState(15);
  EXPECT_FALSE(m.SetState(1, cards).Message.has_value());
  EXPECT_EQ(m.Grid().Outcome(1), CardResult::Updated);
  EXPECT_EQ(m.Grid().Outcome(2), CardResult::NotStarted);
  // The same cards and the same end state, but coming from a search. Card 1 keeps NotTicked
  // although its status says written, so the state left behind decides whether outcomes are
  // recorded.
  WindowModel search;
  search.AssignState(10);
  search.SetState(1, cards);
  EXPECT_EQ(search.Grid().Outcome(1), CardResult::NotTicked);
}
