#pragma once
// Another program holding a device open with no lock of any kind, as a
// terminal program or a script may: a python3 process that opens Path and
// keeps it until its standard input closes. With no Path it makes a
// pseudo-terminal and keeps its master side alone, as the simulator does.
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velt::testing {

class HolderProcess {
 public:
  explicit HolderProcess(const std::string& Path = "") {
    std::string script =
        "import os, sys\n"
        "if sys.argv[1]:\n"
        "    fd, name = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY), sys.argv[1]\n"
        "else:\n"
        "    fd, slave = os.openpty()\n"
        "    name = os.ttyname(slave)\n"
        "    os.close(slave)\n"
        "print(name, flush=True)\n"
        "sys.stdin.read()\n";
    std::string python = "python3", dash = "-c", path = Path;
    char* argv[] = {python.data(), dash.data(), script.data(), path.data(), nullptr};
    // Closed on exec: no other program started meanwhile keeps them open.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&fa, fd);
    if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    // Its line names the device once it is open; none comes when it could
    // not open it.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') device_ += c;
    ::close(out[0]);
  }
  ~HolderProcess() { Exit(); }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The device held (the slave side of the pseudo-terminal for one whose
  // master is held); empty when the process could not open it.
  const std::string& Device() const { return device_; }
  // Lets the process end and waits for it.
  void Exit() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
  std::string device_;
};

}  // namespace velt::testing
