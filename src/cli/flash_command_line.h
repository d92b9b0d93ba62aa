#pragma once
// velt-flash's command line: the command and its options.
#include <string>

#include "cli/flash_options.h"
#include "tools/host_system.h"

namespace velt::flash {

// Reads the command line into Out. -1 when the program goes on; otherwise
// its exit code (0 after --help or --version, 2 after a usage error). The
// port defaults to the environment's VELT_PORT; a port named by its number
// (5) or as com5 is COM5, as the window's C= reads it.
int ReadFlashCommandLine(int Argc, char** Argv, Options& Out);

// The text after the options in velt-flash --help, as on System: how the
// port's variable is written there and the exit codes of its stops.
std::string FlashHelpFooter(HostSystem System);

}  // namespace velt::flash
