#pragma once
// Whether a standard stream is a terminal (someone may be watching or
// answering), as opposed to a file or a pipe; waiting for an answer typed
// there; and how wide it is.
#include <cstdint>

namespace velt {

enum class StdStream { In, Out, Err };

bool IsTerminal(StdStream Stream);

// Waits at most TimeoutMs for the standard input to have something for a
// read (a line, its end, or an error the read then tells): true then; false
// when the time ran out or a signal cut the wait short. Where the standard
// input cannot be waited on so (Windows), true at once.
bool WaitForInput(uint32_t TimeoutMs);

// The width in columns of the terminal the standard output writes to (the
// console's window on Windows); 0 when it is no terminal or does not tell.
int TerminalColumns();

// True when the standard output is a terminal that takes the sequences
// which move the cursor up and clear below it (ESC [ n A, ESC [ J), so that
// several lines can be rewritten in place: not a "dumb" one; on Windows a
// console whose virtual-terminal mode this turns on.
bool TerminalMovesCursor();

}  // namespace velt
