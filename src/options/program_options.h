#pragma once
// What the command-line programs (velt-flash, velt-image, velt-bus-sim)
// share in reading their options with CLI11: -h/--help, --version, and usage
// errors that end in exit code 2.
#include <CLI/CLI.hpp>
#include <string>

#include "tools/numbers.h"

namespace velt::options {

inline constexpr int kUsageExit = 2;

// "velt-flash 0.1 (git v0.1-12-g645ad91)"
std::string VersionText(const std::string& Program);

// The program's application: its description, --version and -h/--help.
void SetUpApp(CLI::App& App, const std::string& Program, const std::string& Description);

// Parses the command line. -1 when the program goes on; otherwise its exit
// code: 0 after --help, -V/--version, or, for a program with commands, "help"
// or "help COMMAND" (printed on stdout), 2 after a usage error (the error and
// Usage on stderr).
int ParseCommandLine(CLI::App& App, int Argc, char** Argv, const std::string& Usage);

// An option's value as a whole number from Min to Max, read as every
// program reads numbers (tools/numbers.h: decimal, a leading zero is not
// octal; hexadecimal after 0x only with Form.Hex). Add it with transform():
// it also writes the number back in plain decimal, which is what CLI11 then
// converts into an integer option (CLI11 itself reads "010" as octal eight
// and "08" as no number at all).
CLI::Validator NumberIn(uint64_t Min, uint64_t Max, NumberForm Form = {});

}  // namespace velt::options
