#pragma once
// The stops that end velt-flash's run as Ctrl-C does: SIGINT, SIGTERM (a
// service manager, kill) and SIGHUP (the terminal or ssh session closed);
// on Windows the console's Ctrl-C, Ctrl-Break, its window closed, logoff and
// shutdown. Each stops the process in progress; the exit code is 128 + the
// stop's signal number.
#include <string>

#include "tools/console_events.h"
#include "tools/host_system.h"

namespace velt::flash {

// Catches the stops from now on.
void CatchStopSignals();

// The signal of the stop that came (the first one); 0 for none. Windows'
// C runtime numbers Ctrl-C SIGINT (2) and Ctrl-Break SIGBREAK (21); the
// console's close, logoff and shutdown count as a Ctrl-Break.
int StopSignal();

// What stopped the run: "SIGTERM", "Ctrl-Break", "the console's close"...;
// empty for nothing.
std::string StopName();

// What a Windows console event counts as: its signal and its name
// ("Ctrl-Break", "the console's close"...).
struct ConsoleStop {
  int Signal;
  const char* Name;
};
ConsoleStop ConsoleStopOf(ConsoleEvent Event);

// "SIGTERM"; "signal N" for another.
std::string SignalName(int Signal);

// The exit codes of the stops on System, for the help:
// "130 Ctrl-C, 143 SIGTERM, 129 SIGHUP" and so on.
std::string StopExitCodes(HostSystem System);

}  // namespace velt::flash
