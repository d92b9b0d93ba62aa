#pragma once
// The command that finishes an update stopped before its end: everything
// that decides what goes on the wire (the image, the port, the answer to the
// events question) and the cards left, each word quoted for the command
// interpreter of the system it is printed on.
#include <string>
#include <vector>

#include "cli/command_words.h"
#include "cli/flash_options.h"
#include "tools/host_system.h"

namespace velt::flash {

// How a command is given on a system: its interpreter, and how the program
// is named.
struct CommandForm {
  HostSystem System = HostSystem::Posix;
  std::string Program;
};

// This system's: on Windows the program's own full path (cmd.exe looks for
// a program in the current folder and on PATH, where velt-flash.exe usually
// is not), elsewhere "velt-flash" as a shell finds it on PATH.
CommandForm ThisSystemsForm();

// "velt-flash update --port PORT [--image ABSOLUTE-PATH] [--yes | --no]
// --cards 1,2": the image as an absolute path, none for the built-in image.
std::string FinishCommand(const Options& Options, const std::vector<int>& Cards,
                          const CommandForm& Form = ThisSystemsForm());

// The cards a bus has left to do.
struct BusToFinish {
  std::string Port;
  std::vector<int> Cards;
};

// The command that finishes several buses at once: "velt-flash update
// --port A --port B [--image ...] [--yes | --no] --cards A:1,2 --cards B:3".
std::string FinishBusesCommand(const Options& Options, const std::vector<BusToFinish>& Buses,
                               const CommandForm& Form = ThisSystemsForm());

}  // namespace velt::flash
