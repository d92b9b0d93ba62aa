#pragma once
// What the engine needs of its front end (the window, the command line, a
// test). Every call but LogLine is made on the UI thread, with the engine's
// worker waiting until it returns; LogLine is called from any thread and must
// keep the lines in call order.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/app_version.h"
#include "engine/card_outcome.h"
#include "engine/steps.h"

namespace velt {

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  virtual void SetState(EngineStep N) = 0;
  virtual void LogLine(const std::string& Line) = 0;
  // "There are events for monitoring station..." Yes: true.
  virtual bool AskEventsQuestion() = 0;
  // False while the front end cannot put the events question (it shows a
  // question of its own): the engine leaves the card's message unanswered
  // and asks again at a later look at the bus; an Abort meanwhile ends the
  // process without the question. Checked on the UI thread just before the
  // question.
  virtual bool CanAskNow() { return true; }
  // Once an update's steps have ended (at its end, or stopped by an Abort, a
  // No or a lost adapter, after the state that tells so), with the port
  // closed and rested: how it ended and what became of each card. True: the
  // cards it left updated (End.ReadBack) are asked for their version now.
  // Not by default.
  virtual bool UpdateEnded(const UpdateEnd& /*End*/) { return false; }
  // One of those cards' answer, as it comes (nothing: it did not answer).
  virtual void VersionReadBack(int /*Addr*/, const std::optional<AppVersion>& /*Version*/) {}
  // A search or update did not begin: its port did not open (why is the
  // port's own last open error); no card was touched. Told also when the
  // process waited for the worker before it, once that one has ended.
  virtual void ProcessNotStarted() {}
  // The port's trial opening (TDataMod::StartPortTrial) has ended: Opened
  // tells whether Port opened; the port is closed and rested again.
  virtual void PortTried(const std::string& /*Port*/, bool /*Opened*/) {}
};

inline constexpr const char* kEventsQuestion =
    "There are events for monitoring station.\rUpdating means removing them!\rStart updating?";

}  // namespace velt
