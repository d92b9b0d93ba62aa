// What velt-flash's command line gives the run: the buses' ports in the
// order given (from --port, else VELT_PORT's list), the cards for every bus
// and those for one bus, and each bus's own options from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli/flash_command_line.h"
#include "cli/flash_options.h"

namespace {

using velt::flash::BusOptions;
using velt::flash::Options;
using velt::flash::ReadFlashCommandLine;

// A name as Linux gives a port by its place on the machine: ':' inside.
const std::string kByPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";

// Reads Args (the words after "velt-flash") with VELT_PORT set to Env, or
// unset when Env is null; the exit code ReadFlashCommandLine gives.
int Read(const std::vector<std::string>& Args, const char* Env, Options& Out) {
  if (Env)
    ::setenv("VELT_PORT", Env, 1);
  else
    ::unsetenv("VELT_PORT");
  std::vector<std::string> words = {"velt-flash"};
  words.insert(words.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int rc = ReadFlashCommandLine(static_cast<int>(words.size()), argv.data(), Out);
  ::unsetenv("VELT_PORT");
  return rc;
}

std::string Shown(const std::vector<std::string>& Args) {
  std::string s;
  for (const std::string& a : Args) s += a + " ";
  return s;
}

}  // namespace

TEST(FlashCommandLine, ReadsEachBusAndItsCards) {
  struct Case {
    std::vector<std::string> args;
    const char* env;  // VELT_PORT; null for none
    std::vector<std::string> ports;
    bool cardsGiven;
    std::vector<int> cards;
    std::map<std::string, std::vector<int>> busCards;
  } cases[] = {
      // The order given, which is not the names' order.
      {{"search", "-p", "/dev/ttyUSB1", "--port", "/dev/ttyUSB0"}, nullptr, {"/dev/ttyUSB1", "/dev/ttyUSB0"}, false, {}, {}},
      {{"search", "-p", "5", "--port=com06", "-p7"}, nullptr, {"COM5", "COM6", "COM7"}, false, {}, {}},
      // VELT_PORT's list, each item without the blanks around it.
      {{"search"}, " /dev/ttyUSB1 ,\t/dev/ttyUSB0\t", {"/dev/ttyUSB1", "/dev/ttyUSB0"}, false, {}, {}},
      {{"search"}, "COM5,6", {"COM5", "COM6"}, false, {}, {}},
      {{"search"}, "com5", {"COM5"}, false, {}, {}},
      // --port is taken alone, VELT_PORT left aside.
      {{"search", "-p", "/dev/ttyUSB2"}, "/dev/ttyUSB0,/dev/ttyUSB1", {"/dev/ttyUSB2"}, false, {}, {}},
      {{"update", "-p", "/dev/ttyUSB0"}, nullptr, {"/dev/ttyUSB0"}, false, {}, {}},
      {{"update", "-p", "/dev/ttyUSB0", "--cards", "015,08"}, nullptr, {"/dev/ttyUSB0"}, true, {15, 8}, {}},
      // A bus's own cards after the last ':' of a port that has ':' in it.
      {{"update", "-p", kByPath, "-p", "/dev/ttyUSB0", "--cards", kByPath + ":0,3"},
       nullptr,
       {kByPath, "/dev/ttyUSB0"},
       true,
       {},
       {{kByPath, {0, 3}}}},
      // The port of --cards read as --port's: com6 and 6 are COM6.
      {{"update", "-p", "5", "-p", "6", "--cards", "1,2", "--cards=com6:15"},
       nullptr,
       {"COM5", "COM6"},
       true,
       {1, 2},
       {{"COM6", {15}}}},
      {{"update", "--cards", "6:4", "--cards", "5:3"}, "COM5, COM6", {"COM5", "COM6"}, true, {}, {{"COM5", {3}}, {"COM6", {4}}}},
  };
  for (const Case& c : cases) {
    Options o;
    EXPECT_EQ(Read(c.args, c.env, o), -1) << Shown(c.args);
    EXPECT_EQ(o.command, c.args.front()) << Shown(c.args);
    EXPECT_EQ(o.ports, c.ports) << Shown(c.args);
    EXPECT_EQ(o.port, c.ports.front()) << Shown(c.args);
    EXPECT_EQ(o.cardsGiven, c.cardsGiven) << Shown(c.args);
    EXPECT_EQ(o.cards, c.cards) << Shown(c.args);
    EXPECT_EQ(o.busCards, c.busCards) << Shown(c.args);
  }
}

// Each bus's options: its port alone, and its own cards, else those for
// every bus, else none given (the bus updates what its search selects).
TEST(FlashCommandLine, EachBusHasItsOwnCards) {
  struct Bus {
    std::string port;
    bool cardsGiven;
    std::vector<int> cards;
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<Bus> buses;
  } cases[] = {
      {{"update", "-p", "COM5", "-p", "COM6"}, {{"COM5", false, {}}, {"COM6", false, {}}}},
      {{"update", "-p", "COM5", "-p", "COM6", "--cards", "3"}, {{"COM5", true, {3}}, {"COM6", true, {3}}}},
      {{"update", "-p", "COM5", "-p", "COM6", "--cards", "5:1"}, {{"COM5", true, {1}}, {"COM6", false, {}}}},
      {{"update", "-p", "COM5", "-p", "COM6", "--cards", "5:1", "--cards", "2,4"},
       {{"COM5", true, {1}}, {"COM6", true, {2, 4}}}},
      {{"update", "-p", kByPath, "-p", "COM6", "--cards", kByPath + ":0", "--cards", "COM6:9"},
       {{kByPath, true, {0}}, {"COM6", true, {9}}}},
  };
  for (const Case& c : cases) {
    Options run;
    ASSERT_EQ(Read(c.args, nullptr, run), -1) << Shown(c.args);
    for (const Bus& b : c.buses) {
      const Options bus = BusOptions(run, b.port);
      EXPECT_EQ(bus.port, b.port) << Shown(c.args);
      EXPECT_EQ(bus.ports, std::vector<std::string>{b.port}) << Shown(c.args);
      EXPECT_TRUE(bus.busCards.empty()) << Shown(c.args);
      EXPECT_EQ(bus.cardsGiven, b.cardsGiven) << Shown(c.args) << b.port;
      EXPECT_EQ(bus.cards, b.cards) << Shown(c.args) << b.port;
    }
  }
}
