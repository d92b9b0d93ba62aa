// The machine's own pseudo-terminal latency, without any of the program: one
// thread writes a 140-byte "line" to the slave side and waits for a 4-byte
// answer; a second thread, on the master side, reads the line, answers 27 ms
// later (a line's time at 57600 baud) and waits again.
//   pty-latency [--lines N] [--busy-peer]
// --busy-peer: the master side polls without sleeping, as velt-bus-sim
// --precise does while a card is written.
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <vector>

#include "bench/sim_process.h"
#include "tools/numbers.h"

using velt::bench::Median;
using velt::bench::Now;
using velt::bench::Quantile;

namespace {

void Print(const char* What, const std::vector<double>& Us) {
  std::printf("%-30s median %7.1f us, 90 %% %7.1f us, 99 %% %7.1f us, longest %8.1f us\n", What, Median(Us),
              Quantile(Us, 0.9), Quantile(Us, 0.99), Quantile(Us, 1));
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 1000;
  bool busyPeer = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) lines = static_cast<int>(velt::ParseNumber(argv[++i], 1, INT32_MAX).value_or(1));
    else if (!std::strcmp(argv[i], "--busy-peer")) busyPeer = true;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 2;
  termios t{};
  ::tcgetattr(master, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master, TCSANOW, &t);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return 2;

  const size_t n = static_cast<size_t>(lines);
  std::vector<double> sent(n), written(n), heard(n), answered(n), back(n);
  std::thread peer([&] {
    char buf[4096];
    for (size_t i = 0; i < n; ++i) {
      pollfd p{master, POLLIN, 0};
      while (::poll(&p, 1, busyPeer ? 0 : -1) == 0) {
      }
      heard[i] = Now();
      if (::read(master, buf, sizeof buf) <= 0) return;
      const double due = heard[i] + 0.027;
      if (!busyPeer) std::this_thread::sleep_for(std::chrono::microseconds(26'800));
      while (Now() < due) {
      }
      answered[i] = Now();
      if (::write(master, "\xEE\xEE\x01\x12", 4) != 4) return;
    }
  });
  const char line[140] = {};
  char buf[64];
  for (size_t i = 0; i < n; ++i) {
    sent[i] = Now();
    if (::write(slave, line, sizeof line) != static_cast<ssize_t>(sizeof line)) return 1;
    written[i] = Now();
    pollfd p{slave, POLLIN, 0};
    ::poll(&p, 1, -1);
    back[i] = Now();
    if (::read(slave, buf, sizeof buf) <= 0) return 1;
  }
  peer.join();
  std::vector<double> writeCall, toPeer, toWriter;
  for (size_t i = 0; i < n; ++i) {
    writeCall.push_back((written[i] - sent[i]) * 1e6);
    toPeer.push_back((heard[i] - sent[i]) * 1e6);
    toWriter.push_back((back[i] - answered[i]) * 1e6);
  }
  std::printf("%u cores; %d lines; the master side %s\n", std::thread::hardware_concurrency(), lines,
              busyPeer ? "polls without sleeping" : "sleeps between lines");
  Print("write() of a line returns:", writeCall);
  Print("line written to heard:", toPeer);
  Print("answer written to heard:", toWriter);
  return 0;
}
