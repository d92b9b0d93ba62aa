// The conventions the three command-line programs share: help everywhere,
// per-command help, --version, --opt=value and short forms, VELT_PORT as
// the default port, and exit code 2 for usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "support/run_program.h"

namespace {

using velt::testing::ProgramRun;
using velt::testing::RunProgram;

// Runs the command-line programs with one table row per case and checks the exit code and pieces
// of the captured output, so a new case is usually one more row. RunLine splits a row into program
// and arguments for RunProgram, and Has looks for plain substrings in what came back. The port
// test also changes VELT_PORT in its own process before a run and clears it when done. The
// completion test goes through bash and calls the completion function directly.
bool Has(const std::string& Out, const std::string& Part) { return Out.find(Part) != std::string::npos; }

// The whole run: a program and its arguments.
ProgramRun RunLine(const std::string& CommandLine) {
  // Without a space find gives npos, and substr(0, npos) is then the whole line. The test for npos
  // below matters because npos + 1 wraps to 0 and would pass the program's name again as its
  // arguments.
  const size_t space = CommandLine.find(' ');
  return RunProgram(CommandLine.substr(0, space), space == std::string::npos ? "" : CommandLine.substr(space + 1));
}

}  // namespace

TEST(CommandLines, HelpAndVersionEverywhere) {
  struct Case {
    std::string run;
    std::vector<std::string> shown;
  } cases[] = {
      {"velt-flash --help", {"search", "update", "ports", "exit codes"}},
      {"velt-flash -h", {"search", "update"}},
      {"velt-flash update --help", {"-p,--port", "-i,--image", "-y,--yes", "--cards", "VELT_PORT"}},
      {"velt-flash search -h", {"-p,--port", "--json", "--log"}},
      {"velt-image --help", {"pack", "inspect", "unpack"}},
      {"velt-image pack --help", {"--line-size", "--format", "--base", "--seed", "-o,--output"}},
      {"velt-image unpack -h", {"-o,--output"}},
      {"velt-bus-sim --help", {"--card", "--demo", "--report", "drop-ack-once=K"}},
      {"velt-flash --version", {"velt-flash 0.1 (git "}},
      {"velt-image --version", {"velt-image 0.1 (git "}},
      {"velt-bus-sim --version", {"velt-bus-sim 0.1 (git "}},
      // As people type them.
      {"velt-flash -V", {"velt-flash 0.1 (git "}},
      {"velt-image -V", {"velt-image 0.1 (git "}},
      {"velt-bus-sim -V", {"velt-bus-sim 0.1 (git "}},
      {"velt-flash help", {"search", "update", "ports", "exit codes"}},
      {"velt-flash help update", {"-p,--port", "-i,--image", "-y,--yes", "--cards", "VELT_PORT"}},
      {"velt-flash history --help", {"--json", "--csv", "--html", "--since", "--port", "--card"}},
      {"velt-flash update --help", {"--no-history"}},
      {"velt-flash update --help", {"[PORT:]0,3,...", "one engine each", "the worst of the buses'"}},
      {"velt-image help pack", {"--line-size", "--format", "--base", "--seed", "-o,--output"}},
  };
  for (const Case& c : cases) {
    const ProgramRun r = RunLine(c.run);
    EXPECT_EQ(r.code, 0) << c.run << ": " << r.out;
    for (const std::string& s : c.shown) EXPECT_TRUE(Has(r.out, s)) << c.run << " lacks " << s << ": " << r.out;
  }
}

TEST(CommandLines, UsageErrorsExitWithTwoAndTheUsage) {
  struct Case {
    std::string run, shown;
  } cases[] = {
      {"velt-flash search --frobnicate", "--frobnicate"},
      {"velt-flash update -p /dev/null -y --no", "--no"},
      // A search removes nothing: it has no answer to the events question.
      {"velt-flash search -p /dev/null --yes", "--yes"},
      {"velt-flash search -p /dev/null --no", "--no"},
      {"velt-flash ports --port x", "--port"},
      {"velt-flash update -p /dev/null --cards ''", "was given none"},
      {"velt-flash update -p /dev/null --cards 1,,2", "an empty item"},
      {"velt-flash update -p /dev/null --cards 1,+2", "addresses 0 to 15: +2"},
      {"velt-flash update -p /dev/null --cards 0x2", "addresses 0 to 15: 0x2"},
      {"velt-flash update -p /dev/null --cards 016", "addresses 0 to 15: 016"},
      // One engine a bus: a port given twice, however it is written, would
      // be two on one bus.
      {"velt-flash search -p 5 -p com5", "--port: COM5 given twice"},
      {"velt-flash update -p /dev/null -p /dev/zero -p /dev/null", "--port: /dev/null given twice"},
      {"velt-flash search -p ''", "--port: takes a port, and was given none"},
      // Each --port takes one port: a word after it is no second one.
      {"velt-flash search -p /dev/null /dev/zero", "not expected: /dev/zero"},
      {"velt-flash update -p /dev/null --cards 1 2", "not expected: 2"},
      {"velt-flash update -p /dev/null -p /dev/zero --cards /dev/tty:1",
       "--cards: names /dev/tty, which is not a bus of this run (its buses: /dev/null, /dev/zero)"},
      {"velt-flash update -p COM5 --cards com5:1 --cards 5:2", "--cards: the cards of COM5 given twice"},
      {"velt-flash update -p /dev/null --cards 1 --cards 2,3", "--cards: the cards of every bus given twice: 1 and 2,3"},
      // A bus's list is read as one for every bus.
      {"velt-flash update -p /dev/null --cards /dev/null:", "was given none"},
      {"velt-flash update -p /dev/null --cards /dev/null:1,,2", "an empty item"},
      {"velt-flash update -p /dev/null --cards /dev/null:1,+2", "addresses 0 to 15: +2"},
      {"velt-flash update -p /dev/null --cards :1", "--cards: names no port before the ':' of :1"},
      {"velt-flash help frobnicate", "frobnicate"},
      {"velt-flash history --since 2027-13-01", "YYYY-MM-DD"},
      {"velt-flash history --card 16", "0 to 15"},
      {"velt-flash history --json --csv", "--csv"},
      {"velt-image pack a.hex -o", "-o"},
      {"velt-image pack a.hex -o x.img --version=1 --date 2024-01-01 --unix 0", "--unix"},
      {"velt-image inspect a.img b.img", "b.img"},
      {"velt-bus-sim --card 1 --card 1", "two cards at address 1"},
      // Decimal, as every program reads numbers: 010 is the card at 10 (not
      // at 8, beside the one there), and "08" is eight milliseconds.
      {"velt-bus-sim --card 010 --card 8 --card 10", "two cards at address 10"},
      {"velt-bus-sim --answer-delay 08 --card 3 --card 03", "two cards at address 3"},
      {"velt-bus-sim --write-ms 0x10", "--write-ms"},
      {"velt-bus-sim --card 1:frob=2", "frob"},
      {"velt-bus-sim --write-ms=-5", "--write-ms"},
      {"velt-bus-sim extra", "extra"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = RunLine(c.run);
    EXPECT_EQ(r.code, 2) << c.run << ": " << r.out;
    EXPECT_TRUE(Has(r.out, "usage:")) << c.run << ": " << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << c.run << ": " << r.out;
  }
}

TEST(CommandLines, ShortFormsEqualsFormsAndThePortFromTheEnvironment) {
  char d[] = "/tmp/velt-cl-XXXXXX";
  const std::string dir = ::mkdtemp(d);
  std::ofstream(dir + "/fw.bin", std::ios::binary) << std::string(40, 'x');
  const std::string port = dir + "/ttyNone";
  struct Case {
    std::string run, env;  // env: VELT_PORT, empty for none
    int code;
    std::string shown;
  } cases[] = {
      // The port is opened, so it was taken; it does not exist.
      {"velt-flash search -p " + port, "", 3, "ttyNone"},
      {"velt-flash search --port=" + port, "", 3, "ttyNone"},
      {"velt-flash search", port, 3, "ttyNone"},
      {"velt-flash search -p " + port + "X", port, 3, "ttyNoneX"},
      {"velt-flash search", "", 2, "--port (or VELT_PORT) is required"},
      // Several buses: the first is searched first, and VELT_PORT's items
      // are read without the blanks around them.
      {"velt-flash search -p " + port + " -p " + port + "X", "", 3, "velt-flash: " + port + ": no such device"},
      {"velt-flash search", " " + port + " , " + port + "X", 3, "velt-flash: " + port + ": no such device"},
      {"velt-flash search", "COM5,,COM6", 2,
       "VELT_PORT: takes ports separated by commas, and holds an empty item: COM5,,COM6"},
      {"velt-flash search", "COM5,", 2, "holds an empty item: COM5,"},
      {"velt-flash update -y", port + ", " + port, 2, "VELT_PORT: " + port + " given twice"},
      // A COM port by its number or in any case, as the window's C= (one
      // no machine has: on Linux /dev/ttyS249).
      {"velt-flash search -p 250", "", 3, "velt-flash: COM250: no such device"},
      {"velt-flash search", "com0250", 3, "velt-flash: COM250: no such device"},
      // The image is checked before the port: -i named it, -y was taken.
      {"velt-flash update -y -p " + port + " -i " + dir + "/none.img", "", 2, "none.img"},
      {"velt-flash update --yes --image=" + dir + "/none.img", port, 2, "none.img"},
      // Without -i, the built-in image is named before anything else is done.
      {"velt-flash update -y -p " + port, "", 3, "program lines (built in)\nvelt-flash: "},
      {"velt-flash update -y -p " + port + " --cards 015,08", "", 3, "ttyNone"},
      {"velt-flash update -y --json -p " + port, "", 3, "\"built_in\": true, \"file\": null"},
      {"velt-image pack " + dir + "/fw.bin --output=" + dir + "/a.img --version=7 --line-size=0x10 --format=bin", "",
       0, "a.img: 3 records, 40 payload bytes at 0x000000..0x000027, version 7"},
      {"velt-image pack " + dir + "/fw.bin -o" + dir + "/b.img --version 7 --base=0x100", "", 0,
       "b.img: 1 records, 40 payload bytes at 0x000100..0x000127"},
  };
  for (const Case& c : cases) {
    if (c.env.empty())
      ::unsetenv("VELT_PORT");
    else
      ::setenv("VELT_PORT", c.env.c_str(), 1);
    const ProgramRun r = RunLine(c.run);
    EXPECT_EQ(r.code, c.code) << c.run << ": " << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << c.run << ": " << r.out;
  }
  ::unsetenv("VELT_PORT");
  std::system(("rm -rf " + dir).c_str());
}

// The bash completion offers each command's own options: --image and
// --cards only where a command takes them.
TEST(CommandLines, TheCompletionOffersEachCommandsOwnOptions) {
  struct Case {
    std::string words;  // the command line so far, the last word being completed
    std::vector<std::string> offered, notOffered;
  } cases[] = {
      {"velt-flash \"\"", {"ports", "search", "update", "help"}, {"--image"}},
      {"velt-flash update --", {"--image", "--cards", "--port", "--yes"}, {}},
      {"velt-flash search --", {"--port", "--json", "--log"}, {"--image", "--cards", "--yes", "--no"}},
      {"velt-flash ports --", {"--json"}, {"--port", "--image", "--cards"}},
      {"velt-flash help \"\"", {"update", "search"}, {"--image"}},
      {"velt-flash \"\"", {"history"}, {}},
      {"velt-flash history --", {"--json", "--csv", "--html", "--since", "--port", "--card"}, {"--image", "--yes"}},
      {"velt-flash update --no", {"--no-history"}, {"--html"}},
  };
  const std::string script = std::string(VELT_SOURCE_DIR) + "/resources/linux/velt-completion.bash";
  for (const Case& c : cases) {
    const std::string run = "bash -c 'source \"$0\"; COMP_WORDS=(" + c.words +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velt_flash; printf \"%s\\n\" "
                            "\"${COMPREPLY[@]}\"' " + script;
    const ProgramRun r = velt::testing::RunCommand(run);
    EXPECT_EQ(r.code, 0) << c.words << ": " << r.out;
    for (const std::string& o : c.offered) EXPECT_TRUE(Has(r.out, o + "\n")) << c.words << " lacks " << o << ": " << r.out;
    for (const std::string& o : c.notOffered) EXPECT_FALSE(Has(r.out, o + "\n")) << c.words << " offers " << o;
  }
}
