/*
 * Runs the file helpers against a real file system: writing by atomic replacement, reading up to a
 * limit, and telling regular files from other names. Tests that need files work in a TempDir of
 * their own, and its listing shows whether a write left a temporary file beside its target. The
 * umask, the file size limit and the signal handler belong to the whole process, so they are put
 * back before the outcome of the write is checked.
 */
#include "tools/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace velt;

namespace {

// A fresh directory, removed with what is left in it.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char d[] = "/tmp/velt-write-XXXXXX";
    path = ::mkdtemp(d);
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
  // The order readdir gives is unspecified, so callers compare the whole list only when one name
  // is expected, and otherwise its size.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    DIR* d = ::opendir(path.c_str());
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    ::closedir(d);
    return out;
  }
};

// Binary mode and raw iterators keep zero bytes and blanks. A file that cannot be opened also
// gives "", so a check for empty contents needs Names beside it to show that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(AtomicWrite, LeavesNoPartialFile) {
  std::string why;
  EXPECT_FALSE(WriteFileAtomically("/nonexistent-dir/out.img", "abc", why));
  EXPECT_NE(why.find("cannot"), std::string::npos);
}

// The expected mode is 0666 without the umask's bits: 022 gives 0644. A file always created as
// 0600 would pass only the 077 row.
TEST(AtomicWrite, WrittenFileModeFollowsTheUmask) {
  const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
  for (const auto& [mask, mode] : cases) {
    TempDir dir;
    const std::string path = dir.path + "/out.img";
    std::string why;
    // The old mask comes back before the ASSERT below, which leaves the test at once when it
    // fails.
    const mode_t old = ::umask(mask);
    const bool ok = WriteFileAtomically(path, "abc", why);
    ::umask(old);
    ASSERT_TRUE(ok) << why;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << "umask " << std::oct << mask;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.img"});
  }
}

TEST(AtomicWrite, FailedWriteReportsItsOwnErrorAndLeavesNoFile) {
  TempDir dir;
  const std::string path = dir.path + "/out.img";
  // The temporary stream closes at the end of this statement, so "old" is on disk before the size
  // limit drops.
  std::ofstream(path) << "old";
  // Past the file size limit a write fails with EFBIG (the signal ignored).
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise the
  // soft one again afterwards.
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  errno = 0;
  std::string why;
  const bool ok = WriteFileAtomically(path, std::string(5000, 'x'), why);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  // The reason must be that of the failed write, not of some later call that changed errno.
  EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.img"});
  std::ifstream in(path);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
}

TEST(AtomicWrite, ReplacesAFileThatIsThereAndLeavesADirectoryAlone) {
  TempDir dir;
  const std::string path = dir.path + "/out.img";
  std::ofstream(path) << "old contents, longer than the new";
  std::string why;
  // The new contents are shorter than the old and hold a zero byte, so a leftover tail or a cut at
  // the zero would show.
  ASSERT_TRUE(WriteFileAtomically(path, std::string("ne\0w", 4), why)) << why;
  EXPECT_EQ(Slurp(path), std::string("ne\0w", 4));
  ASSERT_TRUE(WriteFileAtomically(path, "", why)) << why;
  EXPECT_EQ(Slurp(path), "");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.img"});

  // A directory in the way is not removed to make room.
  const std::string sub = dir.path + "/sub";
  std::filesystem::create_directory(sub);
  std::ofstream(sub + "/keep") << "x";
  EXPECT_FALSE(WriteFileAtomically(sub, "abc", why));
  EXPECT_NE(why.find("cannot write it: "), std::string::npos) << why;
  EXPECT_EQ(Slurp(sub + "/keep"), "x");
  // The two names are out.img and sub; a third would be a leftover temporary file.
  EXPECT_EQ(dir.Names().size(), 2u) << "the temporary file is left behind";
}

TEST(Files, ReadingAFileUpToALimit) {
  TempDir dir;
  std::ofstream(dir.path + "/ten") << "0123456789";
  std::ofstream(dir.path + "/empty");
  struct Case {
    std::string name;
    size_t limit;
    ReadResult result;
    std::string contents;
  };
  // The limit is inclusive: ten bytes pass at 10 and are too large at 9. The empty name leaves
  // only the directory's path and a slash, which must be told apart from a file that cannot be
  // opened.
  const Case cases[] = {
      {"ten", 10, ReadResult::Read, "0123456789"},
      {"ten", 100, ReadResult::Read, "0123456789"},
      {"ten", 9, ReadResult::TooLarge, ""},
      {"empty", 0, ReadResult::Read, ""},
      {"", 100, ReadResult::IsDirectory, ""},
      {"none", 100, ReadResult::CannotOpen, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.limit));
    // Starts with old bytes, so a successful read must replace them rather than append; after
    // other results the contents are not checked.
    std::vector<uint8_t> out{1, 2, 3};
    std::string why;
    EXPECT_EQ(ReadFileAtMost(dir.path + "/" + c.name, c.limit, out, why), c.result);
    if (c.result == ReadResult::Read) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.contents);
    }
    if (c.result == ReadResult::CannotOpen) {
      EXPECT_EQ(why, std::strerror(ENOENT));
    }
  }
}

// Links are followed, so a link counts as its target does and a dangling one as nothing. /dev/null
// exists but is a device, not a regular file.
TEST(Files, WhatCountsAsAnExistingFile) {
  TempDir dir;
  std::ofstream(dir.path + "/file") << "x";
  std::filesystem::create_symlink(dir.path + "/file", dir.path + "/link");
  std::filesystem::create_symlink(dir.path + "/none", dir.path + "/dangling");
  const std::pair<std::string, bool> cases[] = {
      {dir.path + "/file", true},      {dir.path + "/link", true}, {dir.path + "/dangling", false},
      {dir.path, false},               {dir.path + "/none", false}, {"", false},
      {"/dev/null", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(IsRegularFile(name), expected) << name;
}
