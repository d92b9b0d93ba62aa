#pragma once
// What the main window decides, apart from how it draws: its process state
// and what each state does to the buttons, timers, the search progress panel,
// the status bar and the queued message; what the buttons and the port box
// do; when closing is refused. A view applies the plain results; the model
// knows no window toolkit.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/card_grid_model.h"
#include "app/model/window_texts.h"
#include "engine/card_table.h"
#include "serial/adapter_latency.h"

namespace velt {

// Which of the three buttons are enabled. The port box, the address box and
// Add are enabled exactly when Search is.
struct Controls {
  bool Search = true;
  bool Update = false;
  bool Abort = false;
  friend bool operator==(const Controls&, const Controls&) = default;
};

// The elapsed-time timer (Timer1): left as it is, stopped, or started unless
// it runs (then its count goes on).
enum class ElapsedTimer : uint8_t { Keep, Stop, Start };

// What entering a state does, in this order: clear the cards' statuses (the
// rows are listed already); the rest. Then the controls take Enabled and the
// card table is repainted. (The engine closes its port itself after a failed
// card and at the end of an update.)
struct StateActions {
  uint8_t State = 0;  // as stored (clamped; 12 with no card to update gives 13)
  bool ClearStatuses = false;
  ElapsedTimer Timer1 = ElapsedTimer::Keep;
  bool FillPortList = false;     // and the port box reads "---"
  bool ClearElapsedText = false;  // the status bar's second panel
  bool HideSearchPanel = false;
  Controls Enabled;
  std::optional<std::string> Message;  // replaces the queued message
};

// What the search progress panel's timer (Timer2) does on a tick.
struct SearchPanelTick {
  bool Show = false;  // bar to 0, panel shown, the engine's count to 0
  bool Hide = false;
  bool ReadProgress = false;  // bar := SearchBarPosition(the engine's count)
};

// What a button asks of the view.
enum class SearchPress : uint8_t { Refuse, Start };  // Start: the warning box, state 8, the search
enum class UpdatePress : uint8_t { Ignore, Refuse, Start };  // Start: state 14, the update
enum class AbortPress : uint8_t { Nothing, Reset, Stop, AskThenStop };

class WindowModel {
 public:
  uint8_t State() const { return state_; }
  // Stores a state without its actions (start-up stores 3 so).
  void AssignState(uint8_t N) { state_ = N; }
  const Controls& Enabled() const { return enabled_; }
  // Sets the buttons' enabled states as they are (a view that takes over a
  // window; tests).
  void SetEnabled(const Controls& C) { enabled_ = C; }

  // Enters state N (any number; 0 acts as 3, 38 and above as 37). Cards is a
  // snapshot of the engine's cards, read by states 1 and 12 (which list them
  // into the card table) and 37 (the end message).
  StateActions SetState(uint8_t N, const TCards& Cards);
  // Before the end of a process is applied (1, 12, 37): how it ended, as
  // the engine records it, and the card in progress when the adapter was
  // disconnected (-1: none). An update's end records each card's outcome
  // from the cards and End; a lost adapter's message says so instead of the
  // usual one.
  void ProcessEndedBy(ProcessEnd End, int InProgress) {
    end_ = End;
    disconnectedCard_ = InProgress;
  }

  // A search or an update is running: the window refuses to close, and
  // Update and Add do nothing.
  bool ProcessRunning() const;
  bool CloseRefused() const { return ProcessRunning(); }
  // Ticks in the card table are taken in these states.
  bool ClicksAllowed() const;

  // The port box. PortChanging: the text changed; PortPicked: it names a
  // list item (a device); PortTried: the trial opening's result. Each gives
  // the log lines to write, in order.
  std::vector<std::string> PortChanging();
  std::vector<std::string> PortPicked(const std::string& Device);
  std::vector<std::string> PortTried(bool Opened);
  // After the port named last opened: the note on a slow adapter's latency
  // timer and how to lower it, once for each port.
  std::vector<std::string> AdapterLatencyRead(const std::optional<AdapterLatency>& Latency);
  // The port named on the command line did not open on its trial: the
  // operator is told at once (as a pending message), with Reason.
  void CommandLinePortFailed(const std::string& Reason);
  const std::string& PortName() const { return portName_; }
  bool PortOk() const { return portOk_; }
  void SetPort(const std::string& Name, bool Ok) { portName_ = Name, portOk_ = Ok; }

  // The buttons. Message: the box to show first (for Refuse, and for a
  // search that starts: the warning).
  SearchPress SearchPressed(std::string& Message) const;
  // Update starts only with a card ticked that it would write (Cards: the
  // engine's cards now).
  UpdatePress UpdatePressed(std::string& Message, const TCards& Cards) const;
  AbortPress AbortPressed() const;
  // Add at an address; the result as the card table's (Update turns on when
  // a row took the card).
  CardGridModel::AddResult AddPressed(int Addr, const TCards& Cards);
  // The stop path hides the search panel (then Abort, then state 1).

  // Timer2's tick; the bar's position for the engine's search count.
  SearchPanelTick Timer2Tick();
  static int SearchBarPosition(int32_t Progress);
  static constexpr int kSearchBarMax = 30;
  bool SearchPanelShown() const { return panelShown_; }
  void HideSearchPanel() { panelShown_ = false; }

  // The message waiting for the idle application; taking it empties it.
  const std::string& PendingMessage() const { return pending_; }
  std::string TakePendingMessage();
  // Adds Text to the message waiting, on a line of its own.
  void QueueMessage(const std::string& Text) { pending_ += (pending_.empty() ? "" : "\r") + Text; }
  void DropPendingMessage() { pending_.clear(); }

  // The "Skip current" box: Update leaves out the ticked cards that run the
  // image's firmware already.
  bool SkipCurrent() const { return skipCurrent_; }
  void SetSkipCurrent(bool On) { skipCurrent_ = On; }

  CardGridModel& Grid() { return grid_; }
  const CardGridModel& Grid() const { return grid_; }

 private:
  // The cards on the bus without firmware, with the last update's outcome
  // of each.
  std::vector<NoFirmwareCard> WithoutFirmware(const TCards& Cards) const;

  ProcessEnd end_ = ProcessEnd::Completed;
  int disconnectedCard_ = -1;
  uint8_t state_ = 0;
  Controls enabled_;
  std::string portName_;
  bool portOk_ = false;
  std::set<std::string> latencyNoted_;  // ports whose adapter's latency timer was told
  bool panelShown_ = false;
  std::string pending_;
  bool skipCurrent_ = false;
  CardGridModel grid_;
};

}  // namespace velt
