// velt-bus-sim: a bus of simulated cards on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim/config.h"

namespace {

const char* kUsage =
    "usage: velt-bus-sim [--link PATH] [--card SPEC]... [--config FILE] [--demo]\n"
    "                    [--fast | --precise] [--answer-delay MS] [--erase-ms MS] [--write-ms MS]\n"
    "                    [--message-period MS] [--report FILE]\n"
    "  --link PATH   symlink to the bus for the program to open (default /tmp/velt-bus)\n"
    "  --card SPEC   ADDR[:key=value,...], e.g. 0:events=e,version=101  3:type=v  7:boot\n"
    "                keys: type=ti|v|s|r version=DDD date=DDMMYYYY events=d|e boot\n"
    "                faults: silent no-answer=00|01|12|10 boot-version=N erase-never\n"
    "                drop-ack-once=K drop-ack-always=K garbage high-address chatty\n"
    "                pull-cable-after=K\n"
    "  --config FILE one card a line: card ADDR key=value ...\n"
    "  --demo        base card at 0 with stored events (v1.01), our cards at 1 and 2,\n"
    "                a card of another type at 4, a card stuck in its boot loader at 7\n"
    "  --fast        no line pacing\n"
    "  --precise     paced to the microsecond: no sleeping while a card is written\n"
    "                (costs one core meanwhile)\n"
    "  --report FILE the JSON report on exit (default: standard output)\n"
    "Stops on SIGINT or SIGTERM.\n";

int Usage(const std::string& why) {
  std::cerr << "velt-bus-sim: " << why << "\n" << kUsage;
  return 2;
}

bool Ms(const std::string& s, uint32_t& v) {
  try {
    size_t used = 0;
    const unsigned long n = std::stoul(s, &used);
    v = static_cast<uint32_t>(n);
    return used == s.size() && s[0] != '-';
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velt::sim;
  BusOptions opt;
  opt.Link = "/tmp/velt-bus";
  std::vector<CardConfig> cards;
  std::string reportPath;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v, err;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--fast") {
      opt.Fast = true;
    } else if (a == "--precise") {
      opt.Precise = true;
    } else if (a == "--demo") {
      for (const char* spec : {"0:events=e,version=101", "1:version=101", "2:version=100", "4:type=v,version=210", "7:boot"}) {
        CardConfig c;
        ParseCardSpec(spec, c, err);
        cards.push_back(c);
      }
    } else if (a == "--link") {
      if (!value(opt.Link)) return Usage("--link needs a path");
    } else if (a == "--report") {
      if (!value(reportPath)) return Usage("--report needs a file");
    } else if (a == "--card") {
      CardConfig c;
      if (!value(v)) return Usage("--card needs a spec");
      if (!ParseCardSpec(v, c, err)) return Usage(err);
      cards.push_back(c);
    } else if (a == "--config") {
      if (!value(v)) return Usage("--config needs a file");
      if (!ParseConfigFile(v, cards, err)) return Usage(err);
    } else if (a == "--answer-delay" || a == "--erase-ms" || a == "--write-ms" || a == "--message-period") {
      uint32_t ms = 0;
      if (!value(v) || !Ms(v, ms)) return Usage(a + " needs milliseconds");
      (a == "--answer-delay" ? opt.Times.AnswerDelayMs
                             : a == "--erase-ms" ? opt.Times.EraseMs
                                                 : a == "--write-ms" ? opt.Times.WriteMsPerLine
                                                                     : opt.Times.MessagePeriodMs) = ms;
    } else {
      return Usage("unknown argument " + a);
    }
  }
  for (size_t i = 0; i < cards.size(); ++i)
    for (size_t k = i + 1; k < cards.size(); ++k)
      if (cards[i].Address == cards[k].Address)
        return Usage("two cards at address " + std::to_string(cards[i].Address));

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
  std::cout << bus.SlavePath() << (opt.Link.empty() ? "" : " (link " + opt.Link + ")") << std::endl;

  int sig = 0;
  sigwait(&stopSignals, &sig);
  const BusReport report = bus.Report();
  bus.Stop();
  if (reportPath.empty()) {
    std::cout << report.Json();
  } else {
    std::ofstream(reportPath) << report.Json();
  }
  return 0;
}
