/*
 * Keeps the engine's states, log lines and end message behind one mutex, giving readers copies and
 * passing states and lines on to optional callbacks.
 */
#include "cli/headless_host.h"

#include "engine/card_texts.h"
#include "engine/data_mod.h"

namespace velt {

void HeadlessHost::SetState(EngineStep N) {
  // Stored before the state is listed, so whoever finds kStepUpdateEnd in States() can already
  // read its message.
  if (N == kStepUpdateEnd && engine_) {
    const std::string message = velt::EndMessage(engine_->LastProcess().Outcomes);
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
  // Still under m_, which keeps lines in order; a callback that calls Log() would deadlock.
  if (OnLog) OnLog(Line);
}

bool HeadlessHost::AskEventsQuestion() {
  // Ask without an AskOperator counts as No.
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
  // States, log and end message carry over from earlier processes.
  declined_ = false;
}

std::vector<std::string> HeadlessHost::Log() const {
  std::lock_guard lock(m_);
  return log_;
}

std::string HeadlessHost::EndMessage() const {
  std::lock_guard lock(m_);
  return endMessage_;
}

}  // namespace velt
