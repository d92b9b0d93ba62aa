#pragma once
// Appending text to a file that other programs append to at the same time:
// the whole text in one write under the file's exclusive lock (flock on
// Linux, LockFileEx on Windows), pushed to the disk before the lock is let
// go. The tools' OS files hold the system calls.
#include <string>

namespace velt {

// Appends Text to Path (created when missing, its folder not). False with
// the system's words in Why when it could not be opened, locked, written
// whole or pushed to the disk; a text written only in part is cut off again
// where it can be, so the file never holds half of it.
bool AppendLocked(const std::string& Path, const std::string& Text, std::string& Why);

// The computer's name as the system gives it; empty when it gives none.
std::string ComputerName();

}  // namespace velt
