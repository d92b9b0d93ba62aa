#include "app/model/command_line.h"

#include <cctype>

#include "serial/port_list.h"
#include "serial/port_names.h"
#include "tools/files.h"

namespace velt {

namespace {
bool Prefix(const std::string& a, char letter) {
  return a.size() >= 2 && std::toupper(static_cast<unsigned char>(a[0])) == letter && a[1] == '=';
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
      if (const std::string port = OperatorPortName(a.substr(2)); !port.empty()) c.PortName = port;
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

std::string PortDevicePath(const std::string& PortName) { return PortNameDevice(PortName); }

}  // namespace velt
