// The window during an update: how long an event waits for the UI thread
// while program lines are written, over the whole update with the versions'
// read-back after it, and around an Abort in each step of the search; and
// what the idle window costs. One card on velt-bus-sim (paced to the
// microsecond, zero card-side times), the built-in image, the real main
// window (offscreen unless a display is set). The programming phase is
// compared with the line limit, as flash-bench does for the command line's
// front end.
//   window-bench
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/qt/about.h"
#include "app/model/window_controller.h"
#include "app/qt/form1.h"
#include "app/qt/form2.h"
#include "app/qt/qt_ui_thread.h"
#include "bench/sim_process.h"
#include "firmware/builtin_image.h"

using namespace velt;
using namespace velt::bench;

namespace {

// Message boxes are not shown: texts are kept, questions answered Yes.
struct QuietDialogs : Dialogs {
  QStringList messages;
  void Message(QWidget*, const QString& Text) override { messages << Text; }
  bool Question(QWidget*, const QString&) override { return true; }
};

// Posts an event to the UI thread every 5 ms from its own thread and keeps
// how long each waited before the UI thread ran it, with the engine's step
// at the moment it was posted.
class LatencyProbe {
 public:
  struct Sample {
    double waitedMs;
    uint8_t step;
  };
  // Made on the UI thread: its receiver lives there, and events still queued
  // for it when the probe ends are dropped with it.
  explicit LatencyProbe(std::function<uint8_t()> Step) : step_(std::move(Step)), thread_([this] { Run(); }) {}
  ~LatencyProbe() {
    stop_ = true;
    thread_.join();
  }
  std::vector<Sample> Samples() {
    std::lock_guard lock(m_);
    return samples_;
  }

 private:
  void Run() {
    while (!stop_) {
      const double posted = Now();
      const uint8_t step = step_();
      QMetaObject::invokeMethod(
          &receiver_,
          [this, posted, step] {
            std::lock_guard lock(m_);
            samples_.push_back({(Now() - posted) * 1000, step});
          },
          Qt::QueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  QObject receiver_;
  std::function<uint8_t()> step_;
  std::mutex m_;
  std::vector<Sample> samples_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs the event loop until Done() is true or Seconds have passed.
bool RunUntil(const std::function<bool()>& Done, double Seconds) {
  if (Done()) return true;
  const double end = Now() + Seconds;
  QEventLoop loop;
  QTimer check;
  bool done = false;
  QObject::connect(&check, &QTimer::timeout, [&] {
    done = Done();
    if (done || Now() > end) loop.quit();
  });
  check.start(20);
  loop.exec();
  return done;
}

void Print(const char* What, const std::vector<double>& Ms) {
  std::printf("%-34s %6zu events: median %.2f ms, 99 %% %.2f ms, longest %.2f ms\n", What, Ms.size(), Median(Ms),
              Quantile(Ms, 0.99), Quantile(Ms, 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SimProcess sim({"--precise", "--card", "1"});
  if (sim.Slave().empty()) return 2;

  QuietDialogs dialogs;
  QtUiThread ui;
  TForm1 form(dialogs);
  TForm2 log(ui);
  WindowController window(form, ui, BuiltInImage());
  if (!window.FormCreate({"C=" + sim.Slave()})) return 2;
  TFAbout about(window.Firmware());
  form.Attach(window, &log, &about);
  form.show();
  const std::vector<TLDane>& Records = window.Firmware().Image()->Records;
  if (!RunUntil([&] { return window.Model().State() == 4 && window.Model().PortOk(); }, 10)) {
    std::fprintf(stderr, "window-bench: the port did not open\n");
    return 2;
  }
  std::printf("machine: %u cores; platform: %s; one card, %zu program lines\n\n",
              std::thread::hardware_concurrency(), qPrintable(QGuiApplication::platformName()), Records.size());

  // Idle, the port open: only the window's own timers and the port's event
  // thread are alive.
  {
    const double c0 = ProcessCpu(), t0 = Now();
    RunUntil([] { return false; }, 5);
    std::printf("idle window, port open:            %.2f %% of one core over %.1f s\n",
                100 * (ProcessCpu() - c0) / (Now() - t0), Now() - t0);
  }

  // Program lines are written in steps 28 (a line sent) and 29 (a line
  // acknowledged).
  auto step = [&] { return window.Engine().Progress().Step; };
  auto writing = [](uint8_t s) { return IsWritingLines(s); };
  form.SpinEdit1->setValue(1);
  form.ButDodaj->click();
  double firstLine = 0, lastLine = 0, cpuFirst = 0, cpuLast = 0, endShown = 0, readBackEnd = 0;
  bool readBackDone = false;
  std::vector<LatencyProbe::Sample> samples;
  {
    LatencyProbe probe(step);
    // The programming phase as the probe's thread sees it, to the millisecond.
    std::atomic<bool> watching{true};
    std::thread watch([&] {
      while (watching) {
        const bool now = writing(step());
        if (now && firstLine == 0) firstLine = Now(), cpuFirst = ProcessCpu();
        if (!now && firstLine != 0 && lastLine == 0) lastLine = Now(), cpuLast = ProcessCpu();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    form.ButProg->click();
    const bool ended = RunUntil([&] { return !dialogs.messages.isEmpty(); }, 300);
    endShown = Now();
    // The read-back runs on the engine's worker after the end is shown.
    readBackDone = RunUntil([&] { return !window.Engine().Busy(); }, 60);
    readBackEnd = Now();
    watching = false;
    watch.join();
    samples = probe.Samples();
    if (!ended) {
      std::fprintf(stderr, "window-bench: the update did not end\n");
      return 1;
    }
  }
  std::vector<double> during, whole;
  for (const auto& s : samples) {
    whole.push_back(s.waitedMs);
    if (writing(s.step)) during.push_back(s.waitedMs);
  }
  std::printf("outcome:                           %s\n", qPrintable(dialogs.messages.join(" | ")));
  std::printf("version read back after the end:   %s in %.2f s; the card's cell shows \"%s\"\n",
              readBackDone ? "done" : "NOT DONE", readBackEnd - endShown,
              window.Cell(2, 1, window.Snapshot()).Text.c_str());
  Print("event latency while lines are written:", during);
  Print("event latency, update and read-back:", whole);
  const double phase = lastLine - firstLine;
  std::printf("programming phase in the window:   %.2f s (%.1f lines a second); process CPU %.2f s (%.1f %% of one core)\n",
              phase, static_cast<double>(Records.size()) / phase, cpuLast - cpuFirst, 100 * (cpuLast - cpuFirst) / phase);
  // The line limit for the same traffic: every program line (its 5 bytes of
  // address and key, then its data) and its 4-byte acknowledgement, 11 bits
  // a character at 57600 baud.
  size_t bytes = 0;
  for (const TLDane& r : Records) bytes += 5 + r.Data.size() + 4;
  const double limit = static_cast<double>(bytes) * 11.0 / 57600.0;
  std::printf("line limit:                        %.2f s; ratio %.4f\n", limit, phase / limit);
  const bool updated = dialogs.messages.size() == 1 && dialogs.messages[0] == "Updating completed successfully.";

  // Abort in each step of a search: the click, and everything until the
  // engine's worker has ended (the step at its next look at the stop flag,
  // the port's close and 500 ms rest), with events posted meanwhile.
  std::printf("\n");
  bool aborts = true;
  for (const uint8_t pass : {kStepSearchQuiet, kStepSearchPass1, kStepSearchPass2, kStepSearchPass3}) {
    LatencyProbe probe(step);
    form.ButSzukaj->click();
    if (!RunUntil([&] { return window.Engine().Progress().Step == pass; }, 90)) {
      std::fprintf(stderr, "window-bench: the search never reached step %d\n", pass);
      aborts = false;
      break;
    }
    const double clicked = Now();
    form.ButStop->click();
    const double clickMs = (Now() - clicked) * 1000;
    const bool freed = RunUntil([&] { return !window.Engine().Busy(); }, 10);
    const double freedS = Now() - clicked;
    // A little beyond, for the events queued around the end.
    RunUntil([] { return false; }, 0.2);
    std::vector<double> ms;
    for (const auto& s : probe.Samples()) ms.push_back(s.waitedMs);
    char what[80];
    std::snprintf(what, sizeof what, "Abort in step %d (search):", pass);
    Print(what, ms);
    std::printf("%-34s the click %.2f ms; worker ended %.3f s after it%s\n", "", clickMs, freedS,
                freed ? "" : " (NOT within 10 s)");
    aborts = aborts && freed;
  }
  return updated && readBackDone && aborts ? 0 : 1;
}
