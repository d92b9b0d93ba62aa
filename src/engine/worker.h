#pragma once
// The engine's worker: calls the step dispatcher over and over and reports
// each step change that matters to the front end. Which step follows which is
// the dispatcher's business, not the worker's.
#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/step_times.h"
#include "engine/steps.h"

namespace velt {

class TDataMod;

class TMyThr {
 public:
  explicit TMyThr(TDataMod& Engine);
  ~TMyThr();

  // Runs Execute on a thread of its own.
  void Start();
  bool Finished() const { return finished_; }
  void Join();

  // The loop, run on the calling thread (tests drive it in virtual time).
  void Execute();
  // Pieces of the loop: Begin once, then Cycle until it gives false.
  void Begin();
  bool Cycle();

 private:
  void Show(EngineStep N);

  TDataMod& dm_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  EngineStep last_ = kStepNone;
  bool firstLine_ = false;
  uint32_t period_ = kCyclePeriodMs;
  bool stepChanged_ = false;
};

}  // namespace velt
