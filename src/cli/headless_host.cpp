#include "cli/headless_host.h"

#include "engine/data_mod.h"

namespace velt {

void HeadlessHost::SetState(EngineStep N) {
  if (N == kStepUpdateEnd && engine_) {
    const std::string message = engine_->EndMessage();
    std::lock_guard lock(m_);
    endMessage_ = message;
  }
  {
    std::lock_guard lock(m_);
    states_.push_back(N);
  }
  if (OnState) OnState(N);
}

void HeadlessHost::LogLine(const std::string& Line) {
  std::lock_guard lock(m_);
  log_.push_back(Line);
  if (OnLog) OnLog(Line);
}

bool HeadlessHost::AskEventsQuestion() {
  bool yes = EventsAnswer == Answer::Yes || (EventsAnswer == Answer::Ask && AskOperator && AskOperator());
  if (!yes) {
    std::lock_guard lock(m_);
    declined_ = true;
  }
  return yes;
}

std::vector<uint8_t> HeadlessHost::States() const {
  std::lock_guard lock(m_);
  return states_;
}

void HeadlessHost::BeginProcess() {
  std::lock_guard lock(m_);
  processStart_ = states_.size();
  declined_ = false;
}

bool HeadlessHost::Reached(EngineStep N) const {
  std::lock_guard lock(m_);
  for (size_t i = processStart_; i < states_.size(); ++i)
    if (states_[i] == N) return true;
  return false;
}

ProcessEnd HeadlessHost::Ending(EngineStep Mode) const {
  if (EventsDeclined()) return ProcessEnd::Declined;
  return Reached(Mode == kModeUpdate ? kStepUpdateEnd : kStepSearchEnd) ? ProcessEnd::Completed
                                                                          : ProcessEnd::Broken;
}

std::vector<std::string> HeadlessHost::Log() const {
  std::lock_guard lock(m_);
  return log_;
}

std::string HeadlessHost::EndMessage() const {
  std::lock_guard lock(m_);
  return endMessage_;
}

namespace {

// From the step that clears the card's memory until its last program line
// is acknowledged: stopped there, the card holds no firmware.
bool MemoryCleared(const TCard& Card) { return Card.Status >= kStepClearing && Card.Status < kStepReset; }

}  // namespace

std::string UpdateResult(const TCard& Card, bool InProgress, ProcessEnd End) {
  if (Card.Status == kStepFailed) return "failed";
  if (!Card.Selected) return "skipped";
  const bool done = Card.Status == kStepEventsRemoved || Card.Status == kStepQuietNext;
  // The step that picks the next card marks it before it is begun.
  const bool begun = Card.Status > kStepNextCard;
  if (End != ProcessEnd::Completed && !begun) return "not started";
  if (!InProgress || End == ProcessEnd::Completed) return done ? "updated" : "not updated";
  // Stopped from outside between its memory's clearing and its last line:
  // the card holds no firmware until it is written again.
  if ((End == ProcessEnd::Interrupted || End == ProcessEnd::Declined || End == ProcessEnd::Disconnected) &&
      MemoryCleared(Card))
    return "no firmware";
  if (End == ProcessEnd::Declined) {
    // The No came in a quiet-bus wait: in step 33 the card has acknowledged
    // its last line and the reset into its application, and keeps its events.
    if (Card.Status == kStepQuiet) return "updated, events kept";
    return done ? "updated" : "not updated";
  }
  return "not updated";
}

}  // namespace velt
