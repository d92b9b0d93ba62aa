/*
 * Records the first stop signal in a flag for the program to poll, so the handler itself does no
 * more than one test and one store.
 */
#include "cli/stop_signal.h"

#include <csignal>

namespace velt::flash {

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnStopSignal(int Signal) {
  // A later signal leaves the first number in place.
  if (gSignal == 0) gSignal = Signal;
}

}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
  std::signal(SIGHUP, OnStopSignal);
#endif
}

int StopSignal() { return gSignal; }

std::string SignalName(int Signal) {
  switch (Signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
      return "SIGHUP";
#endif
    default:
      return "signal " + std::to_string(Signal);
  }
}

}  // namespace velt::flash
