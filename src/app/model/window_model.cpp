#include "app/model/window_model.h"

#include <algorithm>

#include "app/model/window_states.h"
#include "app/model/window_texts.h"
#include "engine/card_texts.h"
#include "engine/steps.h"

namespace velt {

namespace {
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
}  // namespace

StateActions WindowModel::SetState(uint8_t N, const TCards& Cards) {
  if (N == kStepNone) N = kStateReset;
  if (N >= kStepUpdateEnd) N = kStepUpdateEnd;
  const bool updateEnds = IsUpdating(state_) && (N == kStateStopped || N == kStepUpdateEnd);
  const bool searchStops = IsSearching(state_) && N == kStateStopped;
  state_ = N;
  StateActions a;
  const bool disconnected = end_ == ProcessEnd::Disconnected;
  // Each ticked card keeps what became of it until the next process.
  if (updateEnds || N == kStepUpdateEnd) grid_.RecordOutcomes(OutcomesOf(Cards, end_));
  if (N == kModeSearch || N == kModeUpdate) grid_.ForgetOutcomes();
  if (N == kStateStopped) {
    a.Timer1 = ElapsedTimer::Stop;
    enabled_.Search = true;
    // A stopped search's statuses are cleared for the listing; a stopped
    // update's stay the engine's record of its cards until the next process
    // (their outcomes are shown over them).
    a.ClearStatuses = !updateEnds;
    if (updateEnds && !disconnected) {
      const std::string stopped = StoppedUpdateMessage(WithoutFirmware(Cards),
                                                       grid_.CardsWith(CardResult::RestartUnconfirmed));
      if (!stopped.empty()) a.Message = stopped;
    }
    if (searchStops && !disconnected) a.Message = kSearchStoppedMessage;
    enabled_.Update = grid_.ListFoundCards(Cards);
    enabled_.Abort = false;
  } else if (N == kStepFailed) {
    a.Timer1 = ElapsedTimer::Stop;
  } else if (N == kStateReset) {
    portName_.clear();
    enabled_ = {true, false, false};
  } else if (N == kStateReady) {
    a.Timer1 = ElapsedTimer::Stop;
    a.FillPortList = true;
    portName_.clear();
    a.ClearElapsedText = true;
  } else if (IsSearching(N)) {
    // Update goes off too: the search clears the engine's cards.
    enabled_ = {false, false, true};
  } else if (N == kStepSearchEnd) {
    enabled_.Search = true;
    enabled_.Abort = false;
    a.ClearStatuses = true;
    const bool found = grid_.ListFoundCards(Cards);
    a.HideSearchPanel = true;
    panelShown_ = false;
    std::string prefix;
    if (!found) {
      state_ = kStateNothingFound;  // its own actions are none
      prefix = kNotFoundLine;
    } else {
      enabled_.Update = true;
    }
    a.Message = disconnected ? DisconnectedMessage(true, -1) : prefix + kSearchHint;
  } else if (N == kModeUpdate) {
    enabled_ = {false, false, true};
  } else if (InRange(N, kStateTimerStart, kStepClearing)) {  // only 22 is reported
    a.Timer1 = ElapsedTimer::Start;
  } else if (N == kStepEvents) {
    a.Timer1 = ElapsedTimer::Stop;
  } else if (N == kStepUpdateEnd) {
    a.Timer1 = ElapsedTimer::Stop;
    enabled_ = {true, true, false};
    const std::string unconfirmed = RestartUnconfirmedLines(grid_.CardsWith(CardResult::RestartUnconfirmed));
    a.Message = disconnected ? DisconnectedMessage(false, disconnectedCard_) + unconfirmed
                              : EndMessage(grid_.Outcomes()) + NoFirmwareLines(WithoutFirmware(Cards)) + unconfirmed;
  }
  a.State = state_;
  a.Enabled = enabled_;
  if (a.Message) pending_ = *a.Message;
  return a;
}

// Until the update reports its end, 32 to 36 (the card just written, its
// events and the quiet wait before the next) and 2 (a failed card) count as
// the update running.
bool WindowModel::ProcessRunning() const { return IsSearching(state_) || IsUpdating(state_); }

bool WindowModel::ClicksAllowed() const {
  const int s = state_;
  return s == kStateStopped || InRange(s, kStateReady, kModeSearch) || s == kStepSearchEnd || s == kStepUpdateEnd;
}

std::vector<std::string> WindowModel::PortChanging() {
  portOk_ = true;
  return {"---1", "---2"};
}

std::vector<std::string> WindowModel::PortPicked(const std::string& Device) {
  portName_ = Device;
  return {"---3", "---4", "Selected COM " + Device, "---5"};
}

std::vector<std::string> WindowModel::PortTried(bool Opened) {
  if (Opened) return {"---7", "---8", "Opened COM " + portName_, "---9"};
  portOk_ = false;
  return {"---6", "! Bad open COM " + portName_};
}

std::vector<std::string> WindowModel::AdapterLatencyRead(const std::optional<AdapterLatency>& Latency) {
  if (!latencyNoted_.insert(portName_).second) return {};
  const std::string note = SlowAdapterNote(portName_, Latency);
  if (note.empty()) return {};
  return {"Note: " + note};
}

void WindowModel::CommandLinePortFailed(const std::string& Reason) {
  pending_ = PortNotOpenMessage(portName_, Reason);
}

SearchPress WindowModel::SearchPressed(std::string& Message) const {
  if (portName_.empty()) {
    Message = kNoPortMessage;
    return SearchPress::Refuse;
  }
  if (!portOk_) {
    Message = BadPortMessage(portName_);
    return SearchPress::Refuse;
  }
  Message = kBeforeSearchMessage;
  return SearchPress::Start;
}

UpdatePress WindowModel::UpdatePressed(std::string& Message, const TCards& Cards) const {
  if (ProcessRunning()) return UpdatePress::Ignore;  // the button is off then
  if (portName_.empty()) {
    Message = kNoPortMessage;
    return UpdatePress::Refuse;
  }
  // Mended: with nothing ticked (after an aborted search, Update stays on)
  // the update ran and ended "completed successfully" having written nothing.
  const bool ticked = std::any_of(Cards.begin(), Cards.end(), [](const TCard& c) {
    return c.Present && c.Selected && c.Kind != CardKind::Other;
  });
  if (!ticked) {
    Message = kNothingTickedMessage;
    return UpdatePress::Refuse;
  }
  return UpdatePress::Start;
}

AbortPress WindowModel::AbortPressed() const {
  const int s = state_;
  if (s == kStateStopped || InRange(s, kStateReady, kStateLastIdle) || s == kStepUpdateEnd) return AbortPress::Reset;
  if (IsSearching(s) || s == kStepSearchEnd) return AbortPress::Stop;
  if (IsUpdating(s)) return AbortPress::AskThenStop;
  return AbortPress::Nothing;
}

CardGridModel::AddResult WindowModel::AddPressed(int Addr, const TCards& Cards) {
  if (ProcessRunning()) return {};  // the button is off then
  const CardGridModel::AddResult r = grid_.Add(Addr, Cards);
  if (r.Row > 0) enabled_.Update = true;
  return r;
}

SearchPanelTick WindowModel::Timer2Tick() {
  SearchPanelTick t;
  // 9 is never shown: the search shows 8, then 10 and 11.
  if (IsSearching(state_) && state_ != kStepSearchPass1) {
    if (!panelShown_) t.Show = panelShown_ = true;
    t.ReadProgress = true;
  } else if (state_ == kStepSearchEnd) {
    t.Hide = true;
    panelShown_ = false;
  }
  return t;
}

std::vector<NoFirmwareCard> WindowModel::WithoutFirmware(const TCards& Cards) const {
  std::vector<NoFirmwareCard> cards;
  for (int a : grid_.CardsWithoutFirmware(Cards)) cards.push_back({a, grid_.Outcome(a)});
  return cards;
}

int WindowModel::SearchBarPosition(int32_t Progress) { return std::clamp(Progress, 0, kSearchBarMax); }

std::string WindowModel::TakePendingMessage() {
  std::string m;
  m.swap(pending_);
  return m;
}

}  // namespace velt
