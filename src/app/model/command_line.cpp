#include "app/model/command_line.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "serial/port_list.h"
#include "tools/files.h"
#include "tools/numbers.h"

namespace velt {

namespace {
bool Prefix(const std::string& a, char letter) {
  return a.size() >= 2 && std::toupper(static_cast<unsigned char>(a[0])) == letter && a[1] == '=';
}
// A COM port's number: 1 and up, in decimal ("010" is 10); nothing else.
std::optional<int64_t> ComNumber(const std::string& s) { return ParseNumber(s, 1, INT32_MAX); }
bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
const std::string kDevicePrefix = "\\\\.\\";  // \\.\COM12: the device path Windows also opens
// "COMn" (any case) or "\\.\COMn" with n > 0, spelt as Windows lists it
// ("\\.\COM12" stays a device path; "COM012" is COM12); empty for anything
// else.
std::string ComName(const std::string& s) {
  const std::string prefix = StartsWith(s, kDevicePrefix) ? kDevicePrefix : "";
  const std::string com = s.substr(prefix.size());
  if (com.size() <= 3 || !(std::toupper(static_cast<unsigned char>(com[0])) == 'C' &&
                           std::toupper(static_cast<unsigned char>(com[1])) == 'O' &&
                           std::toupper(static_cast<unsigned char>(com[2])) == 'M'))
    return "";
  const std::optional<int64_t> n = ComNumber(com.substr(3));
  return n ? prefix + "COM" + std::to_string(*n) : "";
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
      if (const std::optional<int64_t> n = ComNumber(rest)) c.PortName = "COM" + std::to_string(*n);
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
