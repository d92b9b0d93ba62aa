#include "tools/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace velt {

namespace fs = std::filesystem;

bool IsRegularFile(const std::string& Name) {
  std::error_code ec;
  return !Name.empty() && fs::is_regular_file(Name, ec);
}

bool PathExists(const std::string& Name) {
  std::error_code ec;
  return !Name.empty() && fs::exists(Name, ec);
}

std::string WhyNotReadable(const std::string& Name) {
  std::error_code ec;
  const fs::file_status st = fs::status(Name, ec);
  if (ec) return ec.message();
  if (fs::is_directory(st)) return std::make_error_code(std::errc::is_a_directory).message();
  if (std::FILE* f = std::fopen(Name.c_str(), "rb")) {
    std::fclose(f);
    return "";
  }
  return std::strerror(errno);
}

ReadResult ReadFileAtMost(const std::string& Path, size_t Limit, std::vector<uint8_t>& Out, std::string& Why) {
  Out.clear();
  std::error_code ec;
  if (fs::is_directory(Path, ec)) return ReadResult::IsDirectory;
  std::FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) {
    Why = std::strerror(errno);
    return ReadResult::CannotOpen;
  }
  const auto size = fs::file_size(Path, ec);
  if (!ec && size > Limit) {
    std::fclose(f);
    return ReadResult::TooLarge;
  }
  ReadResult result = ReadResult::Read;
  uint8_t buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    if (Out.size() + n > Limit) {  // the file has grown since its size was taken
      result = ReadResult::TooLarge;
      break;
    }
    Out.insert(Out.end(), buf, buf + n);
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        Why = std::strerror(errno);
        result = ReadResult::ReadError;
      }
      break;
    }
  }
  std::fclose(f);
  return result;
}

namespace {

// A name next to Path that no other writer uses at the same moment.
std::string TemporaryName(const std::string& Path) {
  static std::atomic<unsigned> serial{0};
  static const unsigned process = std::random_device{}();
  return Path + ".tmp" + std::to_string(process) + "-" + std::to_string(serial++);
}

// Renames From onto To. Some systems refuse to rename onto an existing file:
// then the file that is there goes first (a regular file only).
bool Replace(const fs::path& From, const fs::path& To, std::error_code& Ec) {
  fs::rename(From, To, Ec);
  if (!Ec) return true;
  std::error_code ec2;
  if (!fs::is_regular_file(fs::symlink_status(To, ec2))) return false;
  if (!fs::remove(To, ec2)) return false;
  fs::rename(From, To, Ec);
  return !Ec;
}

}  // namespace

bool WriteFileAtomically(const std::string& Path, const std::string& Bytes, std::string& Why) {
  // Exclusive creation: a name some other writer has just taken is skipped.
  // The new file's mode follows the umask, as for any file the user creates.
  std::string tmp;
  std::FILE* f = nullptr;
  for (int attempt = 0; !f && attempt < 100; ++attempt) {
    tmp = TemporaryName(Path);
    errno = 0;
    f = std::fopen(tmp.c_str(), "wbx");
    if (!f && errno != EEXIST) break;
  }
  if (!f) {
    Why = std::string("cannot create a file next to it: ") + std::strerror(errno);
    return false;
  }
  int err = 0;
  if (!Bytes.empty() && std::fwrite(Bytes.data(), 1, Bytes.size(), f) != Bytes.size()) err = errno ? errno : EIO;
  if (err == 0 && std::fflush(f) != 0) err = errno ? errno : EIO;
  if (err == 0 && !SyncToDisk(f)) err = errno;
  if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
  std::string failure = err ? std::strerror(err) : "";
  std::error_code ec;
  if (err == 0 && !Replace(tmp, Path, ec)) failure = ec.message();
  if (!failure.empty()) {
    Why = "cannot write it: " + failure;
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace velt
