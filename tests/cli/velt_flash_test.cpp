// velt-flash as an operator runs it: what it refuses, and that a refused run
// sends nothing to any card.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "serial/comm64.h"
#include "sim/bus.h"
#include "support/run_program.h"

using namespace velt;
using velt::testing::ProgramRun;
using velt::testing::RunProgram;

namespace {

ProgramRun Flash(const std::string& args) { return RunProgram("velt-flash", args); }

int CommandsSeen(const sim::BusReport& r) {
  int n = 0;
  for (const auto& c : r.Cards)
    for (const auto& [name, count] : c.Commands) n += count;
  return n;
}

}  // namespace

TEST(VeltFlash, UsageErrors) {
  for (const std::string args : {"", "frobnicate", "search", "update --port /dev/null --cards 16",
                                 "update --port x --yes --no", "search --port x --image y"}) {
    const ProgramRun r = Flash(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << args;
  }
  EXPECT_EQ(Flash("--help").code, 0);
  EXPECT_EQ(Flash("ports").code, 0);
}

TEST(VeltFlash, ABadImageStopsEverythingBeforeTheBus) {
  sim::CardConfig card;
  card.Address = 1;
  sim::BusSimulator bus({true, "", {}}, {card});
  std::string err;
  ASSERT_TRUE(bus.Start(err));
  const std::string bad = "/tmp/velt-flash-bad-" + std::to_string(::getpid()) + ".img";
  std::ofstream(bad) << "this is not an image";
  const ProgramRun r = Flash("update --port " + bus.SlavePath() + " --yes --image " + bad);
  std::remove(bad.c_str());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("Selected file is not valid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nothing was sent"), std::string::npos) << r.out;
  EXPECT_EQ(CommandsSeen(bus.Report()), 0);
}

TEST(VeltFlash, APortThatCannotBeOpenedIsNamedWithItsReason) {
  ProgramRun r = Flash("search --port /nonexistent/ttyX");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("/nonexistent/ttyX: no such device"), std::string::npos) << r.out;

  sim::BusSimulator bus({true, "", {}}, {});
  std::string err;
  ASSERT_TRUE(bus.Start(err));
  QueueUiThread ui;
  TComm64 holder(ui);
  holder.DeviceName = bus.SlavePath();
  ASSERT_TRUE(holder.Open());
  r = Flash("update --port " + bus.SlavePath() + " --yes");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.out.find("port busy"), std::string::npos) << r.out;
  holder.Close();
  ui.PumpUntil([] { return TC32Thread::LiveCount() == 0; }, 5000);
}
