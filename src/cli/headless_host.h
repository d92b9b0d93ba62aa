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
  bool UpdateEnded(const UpdateEnd& End) override { return OnUpdateEnded && OnUpdateEnded(End); }
  void VersionReadBack(int Addr, const std::optional<AppVersion>& Version) override {
    if (OnVersionRead) OnVersionRead(Addr, Version);
  }
  void PortTried(const std::string& Port, bool Opened) override {
    if (OnPortTried) OnPortTried(Port, Opened);
  }
  void ProcessNotStarted() override { ++notStarted_; }

  // Set before a process starts.
  Answer EventsAnswer = Answer::No;
  std::function<bool()> AskOperator;              // for Answer::Ask
  std::function<void(EngineStep)> OnState;         // after each state is applied
  std::function<void(const std::string&)> OnLog;  // each log line, under the log lock
  // An update's end: true to have the cards it left updated read back (none
  // when unset); each answer.
  std::function<bool(const UpdateEnd&)> OnUpdateEnded;
  std::function<void(int, const std::optional<AppVersion>&)> OnVersionRead;
  std::function<void(const std::string&, bool)> OnPortTried;
  void SetEngine(TDataMod* Engine) { engine_ = Engine; }

  std::vector<uint8_t> States() const;
  // Marks the start of a process: an earlier No is forgotten.
  void BeginProcess();
  std::vector<std::string> Log() const;
  bool EventsDeclined() const { return declined_; }
  // The processes that did not begin, their port not opening.
  int NotStarted() const { return notStarted_; }
  std::string EndMessage() const;  // the window's message at state 37

 private:
  TDataMod* engine_ = nullptr;
  mutable std::mutex m_;
  std::vector<uint8_t> states_;
  std::vector<std::string> log_;
  std::string endMessage_;
  bool declined_ = false;
  int notStarted_ = 0;  // on the UI thread
};

}  // namespace velt
