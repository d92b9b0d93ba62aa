#pragma once
// A word of a command given to the operator, quoted so that the command
// interpreter of the system reads it back as it is: a POSIX shell, or
// cmd.exe followed by the program's own split into arguments (Windows' C
// runtime).
#include <string>

#include "tools/host_system.h"

namespace velt::flash {

// As a POSIX shell reads it back: as it is when it holds only characters a
// shell takes literally, otherwise in single quotes (a ' inside as '\'');
// '' for an empty word.
std::string ShellQuoted(const std::string& Word);

// As cmd.exe and then the C runtime read it back: as it is when it holds
// only characters both take literally, otherwise in double quotes, where
// cmd.exe's metacharacters (& | < > ^ ( ) and blanks) are literal; a % is
// put outside them ("a"%"b") so that no %NAME% is expanded, the backslashes
// before a closing quote doubled. Program: the word names the program (the
// command's first word), which cmd.exe also ends at , ; and =. A " and a
// line break, which no Windows path or port name holds and which cmd.exe
// cannot be given safely inside a word, become '?'.
std::string CmdQuoted(const std::string& Word, bool Program = false);

// Word quoted for System's command interpreter.
std::string QuotedFor(HostSystem System, const std::string& Word, bool Program = false);

}  // namespace velt::flash
