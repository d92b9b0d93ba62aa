// velt-bus-sim: a bus of simulated cards on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "options/program_options.h"
#include "sim/bus.h"
#include "sim/config.h"

namespace {

const char* kUsage =
    "usage: velt-bus-sim [--link PATH] [--card SPEC]... [--config FILE] [--demo]\n"
    "                    [--fast | --precise] [--answer-delay MS] [--erase-ms MS] [--write-ms MS]\n"
    "                    [--message-period MS] [--adapter-latency MS] [--echo] [--report FILE]\n";

const char* kCardHelp =
    "A card SPEC is ADDR[:key=value,...], e.g. 0:events=e,version=101  3:type=v  7:boot\n"
    "  keys: type=ti|v|s|r version=DDD date=DDMMYYYY events=d|e boot\n"
    "  faults: silent no-answer=00|01|12|10 boot-version=N erase-never\n"
    "  drop-ack-once=K drop-ack-always=K garbage high-address chatty\n"
    "  stale-version\n"
    "  pull-cable-after=K delay-ack=K delay-ack-ms=N double-ack=K ack-gap-ms=N\n"
    "Stops on SIGINT or SIGTERM and writes its JSON report.";

// The five addresses differ, so --demo alone passes the duplicate check below; adding --card 4 to
// it fails, because address 4 is then taken twice.
const char* kDemoCards[] = {"0:events=e,version=101", "1:version=101", "2:version=100", "4:type=v,version=210",
                            "7:boot"};

// Reads the command line into Options and Cards. -1 when the simulator
// goes on; otherwise its exit code (0 after --help or --version, 2 after a
// usage error).
int ReadCommandLine(int argc, char** argv, velt::sim::BusOptions& Options, std::vector<velt::sim::CardConfig>& Cards,
                    std::string& ReportPath) {
  using namespace velt::sim;
  namespace options = velt::options;
  CLI::App app;
  options::SetUpApp(app, "velt-bus-sim", "A bus of simulated cards on a pseudo-terminal.");
  app.footer(kCardHelp);
  // Set before the option is bound to it, so this default stays when --link is not given.
  Options.Link = "/tmp/velt-bus";
  app.add_option("--link", Options.Link, "Symlink to the bus for the program to open (default /tmp/velt-bus)")
      ->type_name("PATH");
  // take_all keeps every occurrence of the option, and each hands the values over one at a time,
  // so repeated --card options add up instead of replacing one another.
  app.add_option("--card", "A card: ADDR[:key=value,...] (below); repeated for more")
      ->type_name("SPEC")
      ->take_all()
      ->each([&Cards](const std::string& spec) {
        CardConfig c;
        std::string err;
        // Throwing the option parser's own error type reports a bad card as a usage error. The
        // card joins the list only after its whole spec has parsed.
        if (!ParseCardSpec(spec, c, err)) throw CLI::ValidationError(err);
        Cards.push_back(c);
      });
  app.add_option("--config", "One card a line: card ADDR key=value ...")
      ->type_name("FILE")
      ->take_all()
      ->each([&Cards](const std::string& file) {
        std::string err;
        // The same list is passed on here, so cards from files, --card and --demo all meet in the
        // duplicate check.
        if (!ParseConfigFile(file, Cards, err)) throw CLI::ValidationError(err);
      });
  app.add_flag_callback(
      "--demo",
      [&Cards] {
        for (const char* spec : kDemoCards) {
          CardConfig c;
          std::string err;
          ParseCardSpec(spec, c, err);
          Cards.push_back(c);
        }
      },
      "Base card at 0 with stored events (v1.01), our cards\n"
      "at 1 and 2, a card of another type at 4, a card stuck\n"
      "in its boot loader at 7");
  app.add_flag("--fast", Options.Fast, "No line pacing");
  app.add_flag("--precise", Options.Precise,
               "Paced to the microsecond: no sleeping while a card\n"
               "is written (costs one core meanwhile)");
  // Shared form of the millisecond options. The value is bound by reference and keeps what
  // BusOptions gave it when the option is absent; NumberIn limits it to what a uint32_t can hold.
  const auto ms = [&app](const std::string& name, uint32_t& value, const std::string& help) {
    app.add_option(name, value, help)->type_name("MS")->transform(options::NumberIn(0, UINT32_MAX));
  };
  ms("--answer-delay", Options.Times.AnswerDelayMs, "A card's answer delay");
  ms("--erase-ms", Options.Times.EraseMs, "Time to clear a card's program memory");
  ms("--write-ms", Options.Times.WriteMsPerLine, "Time to write one program line");
  ms("--message-period", Options.Times.MessagePeriodMs, "Period of a card's messages about stored events");
  ms("--adapter-latency", Options.AdapterLatencyMs,
     "Bytes reach the program in bursts, every MS, as through\n"
     "a USB adapter's latency timer (0: as they come)");
  app.add_flag("--echo", Options.Echo,
               "Every byte the program sends comes back to it, as through\n"
               "an adapter whose receiver stays on while it sends");
  app.add_option("--report", ReportPath, "The JSON report on exit (default: standard output)")->type_name("FILE");
  // Runs once all options are read, since cards may come from several options in any order. Each
  // pair is compared once: with addresses 0, 3, 3 the pair i=1, k=2 stops the program. An empty
  // list passes.
  app.final_callback([&Cards] {
    for (size_t i = 0; i < Cards.size(); ++i)
      for (size_t k = i + 1; k < Cards.size(); ++k)
        if (Cards[i].Address == Cards[k].Address)
          throw CLI::ValidationError("two cards at address " + std::to_string(Cards[i].Address));
  });
  return options::ParseCommandLine(app, argc, argv, kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velt::sim;
  BusOptions opt;
  std::vector<CardConfig> cards;
  std::string reportPath;
  if (const int rc = ReadCommandLine(argc, argv, opt, cards, reportPath); rc >= 0) return rc;

  // Both signals are blocked before the bus starts, because a new thread inherits its creator's
  // mask. Blocked later, a signal could reach a thread that does not block it and end the process
  // by default action, before the report is written.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  BusSimulator bus(opt, cards);
  std::string error;
  if (!bus.Start(error)) {
    std::cerr << "velt-bus-sim: " << error << "\n";
    return 1;
  }
  // endl flushes, so a program reading this through a pipe gets the path at once although the
  // simulator then goes to sleep.
  std::cout << bus.SlavePath() << (opt.Link.empty() ? "" : " (link " + opt.Link + ")") << std::endl;

  int sig = 0;
  // A signal that arrived during start-up is still pending and ends this wait immediately.
  sigwait(&stopSignals, &sig);
  // Taken before Stop and held by value, so the text written below describes the bus as it was
  // before shutdown.
  const BusReport report = bus.Report();
  bus.Stop();
  if (reportPath.empty()) {
    std::cout << report.Json();
  } else {
    // The temporary stream replaces an existing file's content and is closed at the end of the
    // statement.
    std::ofstream(reportPath) << report.Json();
  }
  return 0;
}
