/*
 * Turns the outcome of a size-limited file read into the words shown to the user, with an empty
 * text for success.
 */
#include "cli/image_files.h"

#include "tools/files.h"

namespace velt::image {

std::string ReadWholeFile(const std::string& Path, std::vector<uint8_t>& Out, size_t Limit) {
  std::string why;
  switch (ReadFileAtMost(Path, Limit, Out, why)) {
    case ReadResult::Read:
      return "";
    case ReadResult::IsDirectory:
      return "is a directory";
    case ReadResult::TooLarge:
      // Whole MiB, rounded down: 16777216 gives 16.
      return "is larger than " + std::to_string(Limit >> 20) + " MiB";
    case ReadResult::CannotOpen:
    case ReadResult::ReadError:
      break;
  }
  return "cannot be read: " + why;
}

}  // namespace velt::image
