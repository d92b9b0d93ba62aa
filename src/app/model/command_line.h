#pragma once
// The program's command line: P=FILE picks the image file (a name that is
// not a file is refused), C=PORT names the port to preselect: C=12, C=COM12
// (any case), C=\\.\COM12 or C=/dev/....
#include <string>
#include <vector>

namespace velt {

struct CommandLine {
  std::string FirmwareFile;  // the last P= naming an existing file
  std::string PortName;      // from C=: "COMn", "\\.\COMn" or a device path; empty if none
  std::string NotAFile;      // the first P= naming no file (missing, or a directory)
};

CommandLine ParseCommandLine(const std::vector<std::string>& Args);

// A whole command line (as Windows hands it over, the program's name first)
// split into arguments: blanks and control characters separate them, a
// double quote starts or ends a stretch in which blanks belong to the
// argument, the quotes are dropped; there is no escape character.
std::vector<std::string> SplitCommandLine(const std::string& Line);

// The device a port name opens on this system: "COMn" and "\\.\COMn" are
// /dev/ttyS(n-1) on Linux and themselves on Windows.
std::string PortDevicePath(const std::string& PortName);

}  // namespace velt
