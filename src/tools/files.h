#pragma once
// Files as the program reads and writes them, in standard C++ (the one
// system call, pushing a file to the disk, is in the OS file).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velt {

// True when Name is a regular file (or a link to one).
bool IsRegularFile(const std::string& Name);

// True when something (a file, a directory...) is there under Name.
bool PathExists(const std::string& Name);

// Empty when Name is a file that can be read; otherwise the system's words
// for why not ("No such file or directory", "Is a directory"...).
std::string WhyNotReadable(const std::string& Name);

enum class ReadResult { Read, CannotOpen, IsDirectory, TooLarge, ReadError };

// Reads the whole file into Out unless it holds more than Limit bytes.
// Read, or what went wrong; on CannotOpen and ReadError, Why holds the
// system's words for it, and Out what could be read.
ReadResult ReadFileAtMost(const std::string& Path, size_t Limit, std::vector<uint8_t>& Out, std::string& Why);

// Writes Bytes to Path through a temporary file in the same directory and a
// rename, so that Path never holds a partial file; where the system cannot
// rename onto an existing file, that file is removed first. The file's mode
// follows the umask; Why names the error of the step that failed.
bool WriteFileAtomically(const std::string& Path, const std::string& Bytes, std::string& Why);

// Pushes what has been written to File on to the disk. False when the
// system reports a failure (errno tells which).
bool SyncToDisk(std::FILE* File);

}  // namespace velt
