#pragma once
// The command that finishes an update stopped before its end: everything
// that decides what goes on the wire (the image, the port, the answer to the
// events question) and the cards left, each word quoted for a POSIX shell.
#include <string>
#include <vector>

#include "cli/flash_options.h"

namespace velt::flash {

// Word as a POSIX shell reads it back: as it is when it holds only
// characters a shell takes literally, otherwise in single quotes (a ' inside
// as '\''); '' for an empty word.
std::string ShellQuoted(const std::string& Word);

// "velt-flash update --port PORT [--image ABSOLUTE-PATH] [--yes | --no]
// --cards 1,2": the image as an absolute path, none for the built-in image.
std::string FinishCommand(const Options& Options, const std::vector<int>& Cards);

}  // namespace velt::flash
