#pragma once
// How velt-image reads its input files and what it says when it cannot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt::image {

// Reads the whole file into Out; empty when it was read, otherwise why not
// ("is a directory", "cannot be read: No such file or directory", ...).
std::string ReadWholeFile(const std::string& Path, std::vector<uint8_t>& Out, size_t Limit);

}  // namespace velt::image
