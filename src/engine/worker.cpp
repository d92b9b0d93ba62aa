#include "engine/worker.h"

#include <time.h>

#include "engine/data_mod.h"

namespace velt {

TMyThr::TMyThr(TDataMod& Engine) : dm_(Engine) {}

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
  Begin();
  try {
    while (Cycle()) {
    }
  } catch (...) {
    // A failure escaping a step ends the worker without a message.
  }
}

void TMyThr::Begin() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  cpuStart_ = static_cast<uint64_t>(cpu.tv_sec) * 1000000u + static_cast<uint64_t>(cpu.tv_nsec) / 1000u;
  stepChanged_ = false;
  last_ = dm_.GetStep();
  dm_.AskEvents = true;
  firstLine_ = false;
  period_ = 20;
}

void TMyThr::Show(uint8_t N) {
  // After the operator's Abort the worker reports nothing more; a report
  // already queued is dropped when it comes to be applied (TDataMod).
  if (dm_.AbortRequested) return;
  // The reports hold the engine, never this worker: WaitForWorker deletes
  // the worker while a report may still wait in the UI thread's queue.
  TDataMod& dm = dm_;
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
  const uint8_t before = dm_.GetStep();
  const uint8_t r = dm_.DispatchStep();
  stepChanged_ = r != before;
  if (r != last_) {
    bool keepLast = false;
    switch (r) {
      case kStepFailed: case kStepSearchPass2: case kStepSearchEnd: case kStepIdentify: case kStepClearing:
      case kStepCleared: case kStepLineAcked: case kStepReset: case kStepEventsRemoved: case kStepQuietNext:
        Show(r);
        break;
      case kStepProgStart:
        Show(kStepProgStart);
        period_ = 2;
        break;
      case kStepLine:
        if (!firstLine_) Show(kStepLine);
        firstLine_ = true;
        break;
      case kStepEvents: {
        bool clear;
        {
          std::lock_guard lock(dm_.Lock);
          const int32_t a = dm_.CurAddr;
          clear = a >= 0 && a < kCardCount && dm_.Cards[static_cast<size_t>(a)].ClearEvents != 0;
        }
        if (!clear) {
          dm_.SetStep(kStepQuietNext);
          keepLast = true;
        } else {
          Show(kStepEvents);
        }
        break;
      }
      case kStepUpdateEnd:
        Show(kStepUpdateEnd);
        dm_.endProc();
        break;
      default:
        break;
    }
    if (!keepLast) last_ = dm_.GetStep();
  }
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  dm_.WorkerCpuUs = static_cast<uint64_t>(cpu.tv_sec) * 1000000u + static_cast<uint64_t>(cpu.tv_nsec) / 1000u - cpuStart_;
  return !dm_.StopFlag;
}

}  // namespace velt
