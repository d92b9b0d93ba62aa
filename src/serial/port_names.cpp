#include "serial/port_names.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "tools/numbers.h"

namespace velt {

namespace {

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

std::string OperatorPortName(const std::string& Word) {
  if (const std::optional<int64_t> n = ComNumber(Word)) return "COM" + std::to_string(*n);
  if (!Word.empty() && Word[0] == '/') return Word;
  return ComName(Word);
}

}  // namespace velt
