#pragma once
// The port an operator's word names, read alike by the window's C= and
// velt-flash's --port.
#include <string>

namespace velt {

// "12", "COM12" (any case, "COM012" too) and "\\.\COM12" name COM12 (the
// last as "\\.\COM12", the device path Windows also opens); a path that
// begins with '/' names that device. Anything else names no port: empty.
std::string OperatorPortName(const std::string& Word);

}  // namespace velt
