#pragma once
// The signals that stop velt-flash as Ctrl-C does: SIGINT, SIGTERM (a
// service manager, kill) and SIGHUP (the terminal or ssh session closed).
// Each stops the process in progress; the exit code is 128 + its number.
#include <string>

namespace velt::flash {

// Catches the signals from now on.
void CatchStopSignals();

// The signal that came (the first one); 0 for none.
int StopSignal();

// "SIGTERM"; "signal N" for another.
std::string SignalName(int Signal);

}  // namespace velt::flash
