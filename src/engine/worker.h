#pragma once
// The engine's worker: runs one job of the engine (a process, or the port's
// trial opening) on a thread of its own, after the worker before it has
// ended. A process's job calls the step dispatcher over and over and reports
// each step change that matters to the front end; which step follows which
// is the dispatcher's business, not the worker's.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "engine/step_times.h"
#include "engine/steps.h"

namespace velt {

class TDataMod;

class TMyThr {
 public:
  // Job runs once Previous (the worker before this one, if any) has ended:
  // at most one worker drives the port at a time, and a front end that
  // starts a job never waits for the one before.
  TMyThr(TDataMod& Engine, std::function<void(TMyThr&)> Job, std::unique_ptr<TMyThr> Previous = nullptr);
  ~TMyThr();

  // Runs Execute on a thread of its own.
  void Start();
  bool Finished() const { return finished_; }
  void Join();

  // Waits for the worker before, then runs the job, on the calling thread
  // (tests drive it in virtual time).
  void Execute();

  // The step loop of a process: Begin once, then Cycle until it gives false
  // (Steps does both; a failure escaping a step ends the loop).
  void Steps();
  void Begin();
  bool Cycle();

 private:
  void Show(EngineStep N);

  TDataMod& dm_;
  std::function<void(TMyThr&)> job_;
  std::unique_ptr<TMyThr> previous_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  EngineStep last_ = kStepNone;
  bool firstLine_ = false;
  uint32_t period_ = kCyclePeriodMs;
  bool stepChanged_ = false;
};

}  // namespace velt
