#include "engine/worker.h"

#include "engine/data_mod.h"

namespace velt {

TMyThr::TMyThr(TDataMod& Engine, std::function<void(TMyThr&)> Job, std::unique_ptr<TMyThr> Previous)
    : dm_(Engine), job_(std::move(Job)), previous_(std::move(Previous)) {}

TMyThr::~TMyThr() { Join(); }

void TMyThr::Start() {
  thread_ = std::thread([this] {
    Execute();
    finished_ = true;
  });
}

void TMyThr::Join() {
  if (thread_.joinable()) thread_.join();
}

void TMyThr::Execute() {
  if (previous_) {
    previous_->Join();
    previous_.reset();
  }
  if (job_) job_(*this);
}

void TMyThr::Steps() {
  Begin();
  try {
    while (Cycle()) {
    }
  } catch (...) {
    // A failure escaping a step ends the loop without a message.
  }
}

void TMyThr::Begin() {
  stepChanged_ = false;
  last_ = dm_.Step.load();
  dm_.AskEvents = true;
  dm_.QuestionWaits = false;
  firstLine_ = false;
  period_ = kCyclePeriodMs;
}

void TMyThr::Show(EngineStep N) {
  // After the operator's Abort the worker reports nothing more; a report
  // already queued is dropped when it comes to be applied (TDataMod).
  if (dm_.AbortRequested) return;
  // The reports hold the engine, never this worker: WaitForWorker deletes
  // the worker while a report may still wait in the UI thread's queue.
  TDataMod& dm = dm_;
  // A failed card and the end of an update leave the port closed and the
  // line half a second to settle before the front end hears of them.
  if (N == kStepFailed || N == kStepUpdateEnd) dm.ClosePort();
  if (N == kStepLineAcked) {
    // An acknowledged line only redraws the card's progress: the report is
    // queued in order with the others, and the next line need not wait for
    // the window to have drawn it.
    dm.PostToUi([&dm] { dm.Host.SetState(kStepLineAcked); });
    return;
  }
  dm.RunOnUi([&dm, N] { dm.Host.SetState(N); });
}

bool TMyThr::Cycle() {
  // The cycle period is the longest sleep: the worker goes on at once after a
  // step change, and as soon as bytes arrive.
  if (!stepChanged_) dm_.Clk.SleepOrWake(period_, dm_.WorkerWake);
  const EngineStep before = dm_.Step.load();
  const EngineStep r = dm_.DispatchStep();
  stepChanged_ = r != before;
  if (r != last_) {
    switch (r) {
      case kStepFailed: case kStepSearchPass2: case kStepSearchEnd: case kStepIdentify: case kStepClearing:
      case kStepCleared: case kStepLineAcked: case kStepReset: case kStepEvents: case kStepEventsRemoved:
      case kStepQuietNext: case kStepUpdateEnd:
        Show(r);
        break;
      case kStepProgStart:
        Show(kStepProgStart);
        period_ = kLineCyclePeriodMs;
        break;
      case kStepLine:
        if (!firstLine_) Show(kStepLine);
        firstLine_ = true;
        break;
      default:
        break;
    }
    last_ = dm_.Step.load();
  }
  return !dm_.StopFlag;
}

}  // namespace velt
