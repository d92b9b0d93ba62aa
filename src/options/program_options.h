#pragma once
// What the command-line programs (velt-flash, velt-image, velt-bus-sim)
// share in reading their options with CLI11: -h/--help, --version, and usage
// errors that end in exit code 2.
#include <CLI/CLI.hpp>
#include <string>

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

// A check that a text is a whole number from Min to Max, decimal or 0x hex
// (a leading zero does not make it octal).
CLI::Validator NumberIn(uint64_t Min, uint64_t Max);

// Reads such a number; false when the text is none.
bool ParseNumber(const std::string& Text, uint64_t& Value);

}  // namespace velt::options
