#pragma once
// The ways a Windows console stops its program besides a signal: Ctrl-C,
// Ctrl-Break, the console window closed, the user logging off, the system
// shutting down. Elsewhere the same stops arrive as signals (std::signal).
namespace velt {

enum class ConsoleEvent { CtrlC, CtrlBreak, Close, Logoff, Shutdown };

// How long the system lets a program live once it has told of a close, a
// logoff or a shutdown (Windows gives about 5 s, then ends the process).
constexpr unsigned kConsoleCloseGraceMs = 4500;

// From now on each console event calls Stop (on a thread of the system's)
// and goes no further. A close, logoff or shutdown ends the process once the
// handler returns, so after Stop the handler holds on until the process ends
// (its main thread having written its last words), for kConsoleCloseGraceMs
// at most. Stop may only set flags. Where there is no such console: nothing.
void CatchConsoleEvents(void (*Stop)(ConsoleEvent Event));

}  // namespace velt
