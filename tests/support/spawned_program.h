#pragma once
// Runs a program with its standard output and error kept apart, optionally
// with a terminal on its standard input, a signal sent once its output shows
// something, and some environment variables of its own.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/pty.h"

namespace velt::testing {

struct SpawnedRun {
  int code = -1;
  std::string out, err;
};

using OutputTest = std::function<bool(const std::string&)>;

struct SpawnOptions {
  // What the operator has typed on its terminal in advance (its standard
  // input is then a terminal; empty: none, standard input is /dev/null).
  std::string Typed;
  // Signal is sent as soon as InterruptWhen holds for the standard output
  // so far, or InterruptWhenStderr for the standard error (each asked after
  // every read and at least every 50 ms).
  OutputTest InterruptWhen;
  int Signal = SIGINT;
  OutputTest InterruptWhenStderr;
  // NAME=VALUE entries that replace the test's own NAME for the program.
  std::vector<std::string> Environment;
};

// Runs All[0] with the arguments after it.
inline SpawnedRun Spawn(std::vector<std::string> All, const SpawnOptions& O = {}) {
  std::vector<char*> argv;
  for (auto& a : All) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& own : O.Environment)
      replaced = replaced || entry.rfind(own.substr(0, own.find('=') + 1), 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), O.Environment.begin(), O.Environment.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::unique_ptr<Pty> terminal;
  if (!O.Typed.empty()) {
    terminal = std::make_unique<Pty>();
    terminal->Send(O.Typed);
  }
  int out[2], err[2];
  SpawnedRun r;
  // Closed on exec: a program started meanwhile by another case (a
  // simulator lives for its whole case) must not keep this run's output open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, terminal ? terminal->SlavePath().c_str() : "/dev/null",
                                   O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  bool interrupted = false;
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  while (started && (p[0].fd >= 0 || p[1].fd >= 0)) {
    if (::poll(p, 2, 50) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !p[i].revents) continue;
      char buf[4096];
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(p[i].fd);
        p[i].fd = -1;
        continue;
      }
      (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
    }
    if (!interrupted && ((O.InterruptWhen && O.InterruptWhen(r.out)) ||
                         (O.InterruptWhenStderr && O.InterruptWhenStderr(r.err)))) {
      ::kill(pid, O.Signal);
      interrupted = true;
    }
  }
  for (auto& q : p)
    if (q.fd >= 0) ::close(q.fd);
  int status = 0;
  if (started) ::waitpid(pid, &status, 0);
  r.code = started && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace velt::testing
