#pragma once
// What the programs tell their operator depends on the system they run on:
// how a command is typed (a POSIX shell or cmd.exe), how the environment is
// named, which signals there are. The choice is made here once.
#include <string>

namespace velt {

enum class HostSystem { Posix, Windows };

// The system this program was built for.
HostSystem ThisSystem();

// The running program's own file as a full path; empty when the system
// does not tell.
std::string ProgramPath();

}  // namespace velt
