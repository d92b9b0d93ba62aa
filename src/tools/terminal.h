#pragma once
// Whether a standard stream is a terminal (someone may be watching or
// answering), as opposed to a file or a pipe.

namespace velt {

enum class StdStream { In, Out, Err };

bool IsTerminal(StdStream Stream);

}  // namespace velt
