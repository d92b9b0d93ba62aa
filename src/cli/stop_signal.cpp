#include "cli/stop_signal.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace velt::flash {

namespace {

// Windows' C runtime's number for Ctrl-Break (SIGBREAK).
constexpr int kBreakSignal = 21;

// Set by a signal handler (or the console's thread), read by every bus's
// thread: lock-free atomics, which a handler may set.
std::atomic<int> gSignal{0};
// The console event that stopped the run, plus one; 0: a signal or none.
std::atomic<int> gEvent{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int Signal) {
  // A later signal leaves the first number in place.
  if (gSignal == 0) gSignal = Signal;
}

void OnConsoleEvent(ConsoleEvent Event) {
  if (gSignal != 0) return;
  gEvent = static_cast<int>(Event) + 1;
  gSignal = ConsoleStopOf(Event).Signal;
}

}  // namespace

void CatchStopSignals() {
  // Once for the process, however many buses it runs.
  static std::once_flag once;
  std::call_once(once, [] {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, OnStopSignal);
#endif
    CatchConsoleEvents(OnConsoleEvent);
  });
}

int StopSignal() { return gSignal; }

ConsoleStop ConsoleStopOf(ConsoleEvent Event) {
  switch (Event) {
    case ConsoleEvent::CtrlC:
      return {SIGINT, "Ctrl-C"};
    case ConsoleEvent::CtrlBreak:
      return {kBreakSignal, "Ctrl-Break"};
    case ConsoleEvent::Close:
      return {kBreakSignal, "the console's close"};
    case ConsoleEvent::Logoff:
      return {kBreakSignal, "logoff"};
    case ConsoleEvent::Shutdown:
      return {kBreakSignal, "shutdown"};
  }
  return {kBreakSignal, "a console event"};
}

std::string StopName() {
  if (gEvent == 0) return gSignal == 0 ? "" : SignalName(gSignal);
  return ConsoleStopOf(static_cast<ConsoleEvent>(gEvent - 1)).Name;
}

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

std::string StopExitCodes(HostSystem System) {
  if (System == HostSystem::Windows)
    return std::to_string(128 + SIGINT) + " Ctrl-C, " + std::to_string(128 + kBreakSignal) +
           " Ctrl-Break, the console closed, logoff or shutdown";
  // The POSIX numbers, the same on every system that has these signals.
  return "128+N stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP)";
}

}  // namespace velt::flash
