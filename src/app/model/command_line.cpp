#include "app/model/command_line.h"

#include <cctype>

#include "serial/port_list.h"
#include "tools/files.h"

namespace velt {

namespace {
bool Prefix(const std::string& a, char letter) {
  return a.size() >= 2 && std::toupper(static_cast<unsigned char>(a[0])) == letter && a[1] == '=';
}
int ParseIntOrMinusOne(const std::string& s) {
  try {
    size_t used = 0;
    const int v = std::stoi(s, &used);
    return used == s.size() ? v : -1;
  } catch (...) {
    return -1;
  }
}
bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
const std::string kDevicePrefix = "\\\\.\\";  // \\.\COM12: the device path Windows also opens
// "COMn" (any case) or "\\.\COMn" with n > 0, spelt as Windows lists it
// ("\\.\COM12" stays a device path); empty for anything else.
std::string ComName(const std::string& s) {
  const std::string prefix = StartsWith(s, kDevicePrefix) ? kDevicePrefix : "";
  const std::string com = s.substr(prefix.size());
  if (com.size() <= 3 || !(std::toupper(static_cast<unsigned char>(com[0])) == 'C' &&
                           std::toupper(static_cast<unsigned char>(com[1])) == 'O' &&
                           std::toupper(static_cast<unsigned char>(com[2])) == 'M'))
    return "";
  const std::string number = com.substr(3);
  if (!std::isdigit(static_cast<unsigned char>(number[0])) || ParseIntOrMinusOne(number) <= 0) return "";
  return prefix + "COM" + number;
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
      else if (const std::string com = ComName(rest); !com.empty()) c.PortName = com;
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
