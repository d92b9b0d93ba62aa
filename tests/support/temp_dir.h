#pragma once
// A fresh directory of the test's own in the system's temporary folder, in
// standard C++ so that it works on every system.
#include <filesystem>
#include <random>
#include <string>

namespace velt::testing {

inline std::string MakeTempDir(const std::string& Prefix) {
  namespace fs = std::filesystem;
  std::random_device random;
  for (;;) {
    const fs::path dir = fs::temp_directory_path() / (Prefix + std::to_string(random()));
    if (fs::create_directory(dir)) return dir.string();
  }
}

}  // namespace velt::testing
