#pragma once
// velt-flash's command line: the command and its options.
#include "cli/flash_options.h"

namespace velt::flash {

// Reads the command line into Out. -1 when the program goes on; otherwise
// its exit code (0 after --help or --version, 2 after a usage error). The
// port defaults to the environment's VELT_PORT.
int ReadFlashCommandLine(int Argc, char** Argv, Options& Out);

}  // namespace velt::flash
