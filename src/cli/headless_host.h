#pragma once
// The engine's front end without windows: it keeps the log, answers the
// events question by a policy, and keeps the states reported and the end
// message.
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/card_outcome.h"
#include "engine/card_table.h"
#include "engine/engine_host.h"
#include "engine/steps.h"

namespace velt {

class TDataMod;

class HeadlessHost : public EngineHost {
 public:
  enum class Answer { Yes, No, Ask };
  void SetState(EngineStep N) override;
  void LogLine(const std::string& Line) override;
  bool AskEventsQuestion() override;
  uint16_t CardsToReadBack() override { return ReadBackChoice ? ReadBackChoice() : 0; }
  void VersionReadBack(int Addr, const std::optional<AppVersion>& Version) override {
    if (OnVersionRead) OnVersionRead(Addr, Version);
  }
  void PortTried(const std::string& Port, bool Opened) override {
    if (OnPortTried) OnPortTried(Port, Opened);
  }

  // Set before a process starts.
  Answer EventsAnswer = Answer::No;
  std::function<bool()> AskOperator;              // for Answer::Ask
  std::function<void(EngineStep)> OnState;         // after each state is applied
  std::function<void(const std::string&)> OnLog;  // each log line, under the log lock
  // An update's read-back: the cards to ask (none when unset), each answer.
  std::function<uint16_t()> ReadBackChoice;
  std::function<void(int, const std::optional<AppVersion>&)> OnVersionRead;
  std::function<void(const std::string&, bool)> OnPortTried;
  void SetEngine(TDataMod* Engine) { engine_ = Engine; }

  std::vector<uint8_t> States() const;
  // Marks the start of a process (and forgets an earlier No); Reached tells
  // whether the window was asked for state N since then.
  void BeginProcess();
  bool Reached(EngineStep N) const;
  // How the process of Mode (8 search, 14 update) that ran since
  // BeginProcess ended: Declined after a No to the events question,
  // Completed when it reached its end state, Broken otherwise.
  ProcessEnd Ending(EngineStep Mode) const;
  std::vector<std::string> Log() const;
  bool EventsDeclined() const { return declined_; }
  std::string EndMessage() const;  // the window's message at state 37

 private:
  TDataMod* engine_ = nullptr;
  mutable std::mutex m_;
  std::vector<uint8_t> states_;
  size_t processStart_ = 0;
  std::vector<std::string> log_;
  std::string endMessage_;
  bool declined_ = false;
};

// What an update did to one card: "updated", "updated, events kept",
// "failed", "no firmware" (InProgress, its memory cleared and its writing
// stopped by a signal, a No or a lost adapter), "not started" (ticked, and
// the process ended before reaching it), "not updated" (reached, and left as
// it was or not known to be written) or "skipped". InProgress: the card the
// engine was working on when the process ended. Only a completed process, or
// a No to the events question once the card had been written, reports that
// card updated.
std::string UpdateResult(const TCard& Card, bool InProgress, ProcessEnd End);

}  // namespace velt
