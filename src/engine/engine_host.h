#pragma once
// What the engine needs of its front end (the window, the command line, a
// test). SetState and AskEventsQuestion are called on the UI thread, with
// the engine's worker waiting until they return; LogLine is called from any
// thread and must keep the lines in call order.
#include <cstdint>
#include <string>

#include "engine/steps.h"

namespace velt {

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  virtual void SetState(EngineStep N) = 0;
  virtual void LogLine(const std::string& Line) = 0;
  // "There are events for monitoring station..." Yes: true.
  virtual bool AskEventsQuestion() = 0;
};

inline constexpr const char* kEventsQuestion =
    "There are events for monitoring station.\rUpdating means removing them!\rStart updating?";

}  // namespace velt
