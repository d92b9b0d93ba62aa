/*
 * Turns program arguments into a CommandLine, cuts one command string into arguments, and maps a
 * port name to the device to open. Unknown arguments are skipped, and a number that does not parse
 * counts as no port.
 */
#include "app/command_line.h"

#include <cctype>

#include "tools/files.h"

namespace velt {

namespace {
bool Prefix(const std::string& a, char letter) {
  return a.size() >= 2 && std::toupper(static_cast<unsigned char>(a[0])) == letter && a[1] == '=';
}
// The whole text must be a number: "3" gives 3, while "3x", an empty text and an overflow give -1,
// which callers reject by testing for more than 0.
int ParseIntOrMinusOne(const std::string& s) {
  try {
    size_t used = 0;
    const int v = std::stoi(s, &used);
    return used == s.size() ? v : -1;
  } catch (...) {
    return -1;
  }
}
}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  CommandLine c;
  for (const std::string& a : Args) {
    if (Prefix(a, 'P')) {
      // A name that is not a file ends the program (the operator would
      // otherwise believe the named firmware went into the cards); a bare
      // "P=" names nothing.
      const std::string name = a.substr(2);
      if (IsRegularFile(name)) c.FirmwareFile = name;
      else if (!name.empty() && c.NotAFile.empty()) c.NotAFile = name;
    } else if (Prefix(a, 'C')) {
      const std::string rest = a.substr(2);
      if (ParseIntOrMinusOne(rest) > 0) c.PortName = "COM" + rest;
      else if (!rest.empty() && rest[0] == '/') c.PortName = rest;
    }
  }
  return c;
}

std::vector<std::string> SplitCommandLine(const std::string& Line) {
  std::vector<std::string> args;
  std::string arg;
  bool inArg = false, quoted = false;
  for (const char ch : Line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Quotes are dropped but open an argument, so "" yields an empty one and a"b c"d yields ab cd.
    if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if (c <= ' ' && !quoted) {
      if (inArg) args.push_back(arg);
      arg.clear();
      inArg = false;
    } else {
      arg += ch;
      inArg = true;
    }
  }
  if (inArg) args.push_back(arg);
  return args;
}

std::string PortDevicePath(const std::string& PortName) {
#ifndef _WIN32
  // COM3 becomes /dev/ttyS2; COM0 and COMx are returned unchanged.
  if (PortName.size() > 3 && PortName.compare(0, 3, "COM") == 0) {
    const int n = ParseIntOrMinusOne(PortName.substr(3));
    if (n > 0) return "/dev/ttyS" + std::to_string(n - 1);
  }
#endif
  return PortName;  // Windows opens "COMn" itself
}

}  // namespace velt
