// Programming speed against the simulated bus (velt-bus-sim, run as its own
// program), paced at the real line speed with zero card-side times. Prints
// the median of several runs.
//   flash-bench [--runs N] [--no-search] [--sleeping-bus] [--adapter-latency MS]
// --sleeping-bus runs the simulator without --precise: it then sleeps between
// the line's moments, and a sleeping thread may wake late.
// --adapter-latency MS: the simulator hands bytes on in bursts every MS, as a
// USB adapter's latency timer does (1 ms low latency, 16 ms a common default).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/sim_process.h"
#include "cli/headless_host.h"
#include "engine/data_mod.h"
#include "firmware/builtin_image.h"
#include "firmware/firmware.h"
#include "serial/comm64.h"
#include "tests/support/engine_probe.h"
#include "tools/numbers.h"

using namespace velt;
using namespace velt::bench;
using velt::testing::TickAsOurs;

namespace {

// The simulator keeps the line's time to the microsecond unless told not to.
bool gPrecise = true;
// The simulated adapter's latency timer (--adapter-latency; empty: none).
std::string gAdapterLatency;

// CPU time the calling thread has used, in microseconds.
uint64_t ThreadCpuUs() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return static_cast<uint64_t>(cpu.tv_sec) * 1000000u + static_cast<uint64_t>(cpu.tv_nsec) / 1000u;
}

std::vector<std::string> WithBusMode(std::vector<std::string> Args) {
  if (gPrecise) Args.insert(Args.begin(), "--precise");
  if (!gAdapterLatency.empty()) Args.insert(Args.begin(), {"--adapter-latency", gAdapterLatency});
  return Args;
}

struct NullMessages : MessageSink {
  void ShowMessage(const std::string& t) override { std::fprintf(stderr, "%s\n", t.c_str()); }
};

struct UpdateRun {
  double total = 0, programming = 0, lineLimit = 0, workerCpu = 0, processCpu = 0;
  double turnaround = 0, flightExtra = 0;  // ms per line
  double simLate = 0;                       // us per frame
  std::vector<double> extras;               // ms per line, line to acknowledgement beyond the line time
  size_t lines = 0;
  bool ok = false;
};

// The built-in image, loaded once; every run sends it.
std::shared_ptr<const FirmwareImage> gImage;

// Everything a run needs: the simulator, the port, the engine with a log
// that timestamps the program lines and their acknowledgements.
struct Rig {
  explicit Rig(const std::vector<std::string>& Cards)
      : sim(WithBusMode(Cards)), dm(comm, ui, host) {
    host.SetEngine(&dm);
    host.EventsAnswer = HeadlessHost::Answer::Yes;
    host.OnLog = [this](const std::string& line) {
      const double t = Now();
      // The worker's CPU time, read on its own thread: it logs what it sends
      // (the port's thread logs what arrives).
      if (line.rfind("TX:", 0) == 0 && worker == std::thread::id()) worker = std::this_thread::get_id();
      if (std::this_thread::get_id() == worker) workerCpuUs = ThreadCpuUs();
      if (line.rfind("TX:EE EE ", 0) == 0 && line.size() > 3 * 6 + 3) {  // a program line
        if (firstLine == 0) firstLine = t, cpuAtFirst = workerCpuUs, processAtFirst = ProcessCpu();
        txBytes += (line.size() - 3) / 3;
        txTimes.push_back(t);
        txSizes.push_back((line.size() - 3) / 3);
        ++lines;
      } else if (line.rfind("RX:", 0) == 0 && firstLine != 0 && !programmingDone) {
        lastRx = t;
        rxBytes += (line.size() - 3) / 3;
        if (rxTimes.size() < txTimes.size()) rxTimes.push_back(t);
      } else if (line.rfind("resetBootBrixIWejscieWAppli", 0) == 0 && !programmingDone) {
        programmingDone = true;
        cpuAtLast = workerCpuUs;
        processAtLast = ProcessCpu();
      }
    };
  }
  ~Rig() {
    dm.Shutdown();
    comm.Close();
    ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000);
  }
  bool Run(uint8_t mode) {
    if (!(mode == kModeUpdate ? dm.StartUpdate(sim.Slave(), gImage) : dm.StartSearch(sim.Slave()))) return false;
    return ui.PumpUntil([&] { return !dm.Busy(); }, 600000);
  }

  SimProcess sim;
  QueueUiThread ui;
  TComm64 comm{ui};
  HeadlessHost host;
  TDataMod dm;
  double firstLine = 0, lastRx = 0, processAtFirst = 0, processAtLast = 0;
  uint64_t cpuAtFirst = 0, cpuAtLast = 0;
  std::thread::id worker;     // the worker's thread, once it has sent
  uint64_t workerCpuUs = 0;   // its CPU time at its latest log line
  size_t txBytes = 0, rxBytes = 0, lines = 0;
  std::vector<double> txTimes, rxTimes;
  std::vector<size_t> txSizes;
  bool programmingDone = false;
};

UpdateRun OneUpdate() {
  Rig rig({"--card", "1"});
  TickAsOurs(rig.dm, 1);
  const double t0 = Now();
  UpdateRun r;
  r.ok = rig.Run(kModeUpdate) && rig.dm.Cards().Card(1).Status == kStepQuietNext;
  r.total = Now() - t0;
  r.programming = rig.lastRx - rig.firstLine;
  // The line limit for the same traffic: every program-line frame and every
  // acknowledgement, 11 bits a character at 57600 baud.
  const size_t ackBytes = 4 * gImage->Records.size();
  r.lineLimit = static_cast<double>(rig.txBytes + ackBytes) * 11.0 / 57600.0;
  r.workerCpu = (rig.cpuAtLast - rig.cpuAtFirst) / 1e6;
  r.processCpu = rig.processAtLast - rig.processAtFirst;
  r.lines = rig.lines;
  // Where a line's time goes beyond the line: from an acknowledgement to the
  // next line, and from a line's send to its acknowledgement beyond the time
  // the line needs to carry both.
  double turn = 0, extra = 0;
  size_t n = 0;
  for (size_t k = 0; k + 1 < rig.rxTimes.size() && k + 1 < rig.txTimes.size(); ++k, ++n) {
    turn += rig.txTimes[k + 1] - rig.rxTimes[k];
    const double e = rig.rxTimes[k] - rig.txTimes[k] - static_cast<double>(rig.txSizes[k] + 4) * 11.0 / 57600.0;
    extra += e;
    r.extras.push_back(e * 1000);
  }
  if (n) {
    r.turnaround = turn / static_cast<double>(n) * 1000;
    r.flightExtra = extra / static_cast<double>(n) * 1000;
  }
  const std::string report = rig.sim.Stop();
  r.simLate = JsonNumber(report, "frame_end_late_us") + JsonNumber(report, "delivery_late_us");
  r.ok = r.ok && FlashIsImage(report, gImage->Records);
  return r;
}

// Buses updated at once, one card each, each bus with its own simulator,
// port, UI queue and engine on a thread of its own: their wall time against
// one bus's, each bus's programming ratio, and the process's CPU per bus.
int SeveralBuses(int Buses) {
  const UpdateRun alone = OneUpdate();
  std::vector<UpdateRun> runs(static_cast<size_t>(Buses));
  const double t0 = Now(), c0 = ProcessCpu();
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) threads.emplace_back([&runs, i] { runs[i] = OneUpdate(); });
  for (std::thread& t : threads) t.join();
  const double wall = Now() - t0, cpu = ProcessCpu() - c0;
  bool ok = alone.ok;
  double slowest = 0;
  std::printf("one bus alone:            whole card %.2f s, programming ratio %.4f\n", alone.total,
              alone.programming / alone.lineLimit);
  for (size_t i = 0; i < runs.size(); ++i) {
    const UpdateRun& r = runs[i];
    ok = ok && r.ok;
    slowest = std::max(slowest, r.total);
    std::printf("bus %zu of %d:               %s, whole card %.2f s, programming ratio %.4f (%+.4f)\n", i + 1, Buses,
                r.ok ? "flash equals the image" : "FAILED", r.total, r.programming / r.lineLimit,
                r.programming / r.lineLimit - alone.programming / alone.lineLimit);
  }
  // Each bus's time runs from its search's end to its update's; the threads
  // end later, each rig waiting for the ports of the others to close.
  std::printf("%d buses at once:          the slowest bus's whole card %.2f s, %.1f %% of one bus alone "
              "(threads joined after %.2f s)\n",
              Buses, slowest, 100 * slowest / alone.total, wall);
  std::printf("process CPU:              %.2f s, %.2f s per bus (%.1f %% of one core per bus)\n", cpu,
              cpu / Buses, 100 * cpu / Buses / wall);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int buses = 0;
  bool search = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = static_cast<int>(ParseNumber(argv[++i], 1, INT32_MAX).value_or(1));
    else if (!std::strcmp(argv[i], "--no-search")) search = false;
    else if (!std::strcmp(argv[i], "--sleeping-bus")) gPrecise = false;
    else if (!std::strcmp(argv[i], "--adapter-latency") && i + 1 < argc) gAdapterLatency = argv[++i];
    else if (!std::strcmp(argv[i], "--buses") && i + 1 < argc) buses = static_cast<int>(ParseNumber(argv[++i], 1, 16).value_or(1));
  }
  NullMessages messages;
  TFirmWare firmware(messages, BuiltInImage());
  if (!firmware.LoadImage("")) return 2;
  gImage = firmware.Image();

  std::printf("machine: %u cores; image: built in, version %s, %zu program lines\n",
              std::thread::hardware_concurrency(), firmware.Header.Version.c_str(), gImage->Records.size());
  std::printf("line: 57600 baud, 11 bits a character, paced%s; card-side times zero; %d runs, medians\n",
              gPrecise ? " (simulator --precise)" : " (simulator sleeping between the line's moments)", runs);
  std::printf("adapter: %s\n\n", gAdapterLatency.empty() ? "none (bytes as they come)"
                                                         : ("latency timer " + gAdapterLatency + " ms").c_str());
  if (buses > 0) return SeveralBuses(buses);

  std::vector<UpdateRun> all;
  for (int i = 0; i < runs; ++i) {
    all.push_back(OneUpdate());
    const UpdateRun& r = all.back();
    std::printf("run %d: %s, programming %.3f s, line limit %.3f s, ratio %.4f, whole card %.2f s\n", i + 1,
                r.ok ? "flash equals the image" : "FAILED", r.programming, r.lineLimit, r.programming / r.lineLimit,
                r.total);
    const std::vector<double>& e = r.extras;
    std::printf("       line to acknowledgement beyond the line time: median %.3f ms, 90 %% %.3f ms, "
                "99 %% %.3f ms, longest %.3f ms\n",
                Median(e), Quantile(e, 0.9), Quantile(e, 0.99), Quantile(e, 1));
    std::fflush(stdout);
  }
  auto med = [&](double UpdateRun::*f) {
    std::vector<double> v;
    for (const auto& r : all) v.push_back(r.*f);
    return Median(v);
  };
  std::vector<double> ratios;
  for (const auto& r : all) ratios.push_back(r.programming / r.lineLimit);
  const double programming = med(&UpdateRun::programming), limit = med(&UpdateRun::lineLimit);
  const double lines = static_cast<double>(gImage->Records.size());
  std::printf("\nprogramming phase:        %.3f s (first line sent to last acknowledgement)\n", programming);
  std::printf("line limit:               %.3f s\n", limit);
  std::printf("ratio:                    %.4f\n", Median(ratios));
  std::printf("program lines per second: %.1f\n", lines / programming);
  std::printf("overhead per line:        %.3f ms: %.3f ms from an acknowledgement to the next line,\n"
              "                          %.3f ms from a line to its acknowledgement beyond the line time\n",
              (programming - limit) / lines * 1000, med(&UpdateRun::turnaround), med(&UpdateRun::flightExtra));
  std::printf("                          (of which the card's frame-end silence, 1.5 characters: 0.286 ms;\n"
              "                          the simulator's own lateness: %.3f ms)\n", med(&UpdateRun::simLate) / 1000);
  std::printf("whole card:               %.2f s, of which the protocol fixes %.2f s\n", med(&UpdateRun::total),
              med(&UpdateRun::total) - programming);
  std::printf("  (quiet-bus waits 2 x 5 s, three port re-opens with 500 ms pauses, boot version pause, erase)\n");
  std::printf("worker CPU, programming:  %.3f s (%.1f %% of the phase)\n", med(&UpdateRun::workerCpu),
              100 * med(&UpdateRun::workerCpu) / programming);
  std::printf("process CPU, programming: %.3f s (%.1f %% of one core)\n",
              med(&UpdateRun::processCpu), 100 * med(&UpdateRun::processCpu) / programming);

  {
    // Idle with the port open on a plain pseudo-terminal (no simulator in
    // this process meanwhile): the event thread waits, the UI queue sleeps.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    QueueUiThread ui;
    TComm64 comm(ui);
    comm.DeviceName = ::ptsname(master);
    comm.Open();
    const double c0 = ProcessCpu(), t0 = Now();
    ui.PumpUntil([] { return false; }, 5000);
  std::printf("idle, port open:          %.2f %% of one core over %.1f s\n", 100 * (ProcessCpu() - c0) / (Now() - t0),
                Now() - t0);
    comm.Close();
    ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000);
    ::close(master);
  }

  if (search) {
    Rig rig({"--demo"});
    const double t0 = Now(), c0 = ProcessCpu();
    rig.Run(kModeSearch);
    const double t = Now() - t0;
    std::printf("search of the demo bus:   %.2f s, process CPU %.3f s; worker CPU %.3f s\n", t, ProcessCpu() - c0,
                rig.workerCpuUs / 1e6);
  }
  return 0;
}
