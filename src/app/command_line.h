#pragma once
// The program's command line: P=FILE picks the image file (a name that is
// not a file is refused), C=PORT names the port to preselect.
#include <string>
#include <vector>

namespace velt {

struct CommandLine {
  std::string FirmwareFile;  // the last P= naming an existing file
  std::string PortName;      // from C=: "COMn" or a device path; empty if none
  std::string NotAFile;      // the first P= naming no file (missing, or a directory)
};

CommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The device a port name opens on this system: "COMn" is /dev/ttyS(n-1) on
// Linux and itself on Windows.
std::string PortDevicePath(const std::string& PortName);

}  // namespace velt
