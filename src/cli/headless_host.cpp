#include "cli/headless_host.h"

#include "engine/data_mod.h"

namespace velt {

HeadlessHost::HeadlessHost(CommPort& Comm, Clock& Clk) : comm_(Comm), clk_(Clk) {}

void HeadlessHost::SetState(uint8_t N) {
  if (N == 2 || N == 37) {
    comm_.Close();
    clk_.Sleep(500);
  }
  if (N == 37 && engine_) {
    bool failed = false;
    {
      std::lock_guard lock(engine_->Lock);
      for (const TCard& c : engine_->Cards) failed |= c.Status == 2;
    }
    std::lock_guard lock(m_);
    endMessage_ = failed ? "Updating completed with errorrs!" : "Updating completed successfully.";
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

std::vector<std::string> HeadlessHost::Log() const {
  std::lock_guard lock(m_);
  return log_;
}

std::string HeadlessHost::EndMessage() const {
  std::lock_guard lock(m_);
  return endMessage_;
}

}  // namespace velt
