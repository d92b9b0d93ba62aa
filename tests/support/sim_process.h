#pragma once
// velt-bus-sim run as its own program, as an operator runs it: started with
// the arguments given, stopped with SIGTERM, its JSON report read back.
// Used by the tests and the benchmarks.
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velt::testing {

class SimProcess {
 public:
  // Program: the path of velt-bus-sim. Its pseudo-terminal gets no link;
  // the report goes to a temporary folder.
  SimProcess(const std::string& Program, const std::vector<std::string>& Args) {
    char dir[] = "/tmp/velt-sim-XXXXXX";
    dir_ = ::mkdtemp(dir) ? dir : "/tmp";
    report_ = dir_ + "/report.json";
    std::vector<std::string> all = {Program, "--link", "", "--report", report_};
    all.insert(all.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Closed on exec, as every descriptor a test opens beside others.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&pid_, Program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // Its first line names the slave side of its pseudo-terminal.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') slave_ += c;
    ::close(out[0]);
    slave_ = slave_.substr(0, slave_.find(' '));
  }
  ~SimProcess() { Stop(); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Empty when the simulator did not start.
  const std::string& Slave() const { return slave_; }
  // Stops the simulator (once); its report.
  std::string Stop() {
    if (pid_ == 0) return report_text_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    std::ifstream in(report_);
    std::stringstream text;
    text << in.rdbuf();
    report_text_ = text.str();
    ::unlink(report_.c_str());
    ::rmdir(dir_.c_str());
    return report_text_;
  }

 private:
  pid_t pid_ = 0;
  std::string dir_, report_, slave_, report_text_;
};

}  // namespace velt::testing
