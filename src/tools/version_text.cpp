#include "tools/version_text.h"

namespace velt {

namespace {
// Count characters of Text from At; fewer, or none, where it is shorter.
std::string_view Part(std::string_view Text, size_t At, size_t Count = std::string_view::npos) {
  return At < Text.size() ? Text.substr(At, Count) : std::string_view();
}
}  // namespace

std::string VersionNumberText(std::string_view Digits) {
  return std::string(Part(Digits, 0, 1)) + "." + std::string(Part(Digits, 1));
}

std::string CardVersionText(std::string_view Digits) { return "v " + VersionNumberText(Digits); }

std::string CardDateText(std::string_view Date) {
  return std::string(Part(Date, 0, 2)) + "-" + std::string(Part(Date, 2, 2)) + "-" + std::string(Part(Date, 4));
}

}  // namespace velt
