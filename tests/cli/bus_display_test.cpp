// The output of several buses at once: what the operator's terminal shows,
// as a small terminal (carriage return, new line, cursor up and down, clear
// below) draws what the display writes; and what a script reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/bus_display.h"
#include "cli/flash_run.h"
#include "cli/several_buses.h"

using namespace velt::flash;

namespace {

// The screen of a terminal Width columns wide, the standard output and
// error both drawn on it, and what each stream received.
class TestTerminal : public Screen {
 public:
  explicit TestTerminal(int Width) : width_(Width) {}
  void Write(Stream Which, const std::string& Text) override {
    (Which == Stream::Out ? out : err) += Text;
    for (size_t i = 0; i < Text.size(); ++i) {
      const char c = Text[i];
      if (c == '\x1b' && i + 1 < Text.size() && Text[i + 1] == '[') {
        size_t end = i + 2;
        int n = 0;
        while (end < Text.size() && std::isdigit(static_cast<unsigned char>(Text[end])))
          n = n * 10 + (Text[end++] - '0');
        const char op = Text[end];
        if (op == 'A') row_ = std::max(0, row_ - std::max(n, 1));
        if (op == 'B') row_ += std::max(n, 1);
        if (op == 'J') {
          Line().erase(std::min(Line().size(), static_cast<size_t>(col_)));
          rows_.resize(static_cast<size_t>(row_) + 1);
        }
        i = end;
      } else if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        ++row_;
        col_ = 0;
      } else {
        std::string& line = Line();
        if (line.size() <= static_cast<size_t>(col_)) line.resize(static_cast<size_t>(col_) + 1, ' ');
        line[static_cast<size_t>(col_++)] = c;
      }
    }
  }
  int Columns() override { return width_; }

  // The screen's lines, trailing blanks cut, the empty ones at the end
  // left out.
  std::vector<std::string> Shown() const {
    std::vector<std::string> lines;
    for (std::string l : rows_) lines.push_back(l.erase(l.find_last_not_of(' ') + 1));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // The row the cursor is on.
  int Row() const { return row_; }

  std::string out, err;

 private:
  std::string& Line() {
    if (rows_.size() <= static_cast<size_t>(row_)) rows_.resize(static_cast<size_t>(row_) + 1);
    return rows_[static_cast<size_t>(row_)];
  }
  const int width_;
  std::vector<std::string> rows_;
  int row_ = 0, col_ = 0;
};

using Lines = std::vector<std::string>;

}  // namespace

// On a terminal: the block of one progress line per bus stays at the
// bottom, each bus rewriting its own row; messages come above it, each
// line behind its bus's label but a command's; no line reaches the last
// column.
TEST(BusDisplay, ProgressIsABlockAtTheBottomAndMessagesComeAboveIt) {
  TestTerminal term(40);
  BusDisplay display({"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_Cable_A1-if00-port0", "COM7"}, true, term);
  BusOutput& a = display.Bus(0);
  BusOutput& b = display.Bus(1);
  BusOutput& c = display.Bus(2);
  a.Out("searching /dev/ttyUSB0 ...\n");
  a.Progress("search: waiting for a quiet bus");
  EXPECT_EQ(term.Shown(), (Lines{"[ttyUSB0] searching /dev/ttyUSB0 ...", "[ttyUSB0] search: waiting for a quiet b",
                                 "[A1-if00-port0]", "[COM7]"}));
  b.Progress("card 3: Memory clearing");
  c.Progress("card 0: Firmware updating 10% (157/1568 lines)");
  a.Progress("card 1: Device identification");
  EXPECT_EQ(term.Shown(), (Lines{"[ttyUSB0] searching /dev/ttyUSB0 ...", "[ttyUSB0] card 1: Device identification",
                                 "[A1-if00-port0] card 3: Memory clearing", "[COM7] card 0: Firmware updating 10% (1"}));
  EXPECT_EQ(term.Row(), 4);  // below the block
  b.Err("velt-flash: update stopped (SIGINT): aborted. Finish the update with:\n"
        "  velt-flash update --port /dev/serial/by-id/usb-FTDI_A1-if00-port0 --cards 3\n"
        "(a card left without firmware answers in its boot loader)\n");
  EXPECT_EQ(term.Shown(), (Lines{"[ttyUSB0] searching /dev/ttyUSB0 ...",
                                 "[A1-if00-port0] velt-flash: update stopped (SIGINT): aborted. Finish the "
                                 "update with:",
                                 "  velt-flash update --port /dev/serial/by-id/usb-FTDI_A1-if00-port0 --cards 3",
                                 "[A1-if00-port0] (a card left without firmware answers in its boot loader)",
                                 "[ttyUSB0] card 1: Device identification", "[A1-if00-port0] card 3: Memory clearing",
                                 "[COM7] card 0: Firmware updating 10% (1"}));
  EXPECT_EQ(term.Row(), 7);
  // The message went to the standard error, the block to the output.
  EXPECT_NE(term.err.find("  velt-flash update --port"), std::string::npos);
  EXPECT_EQ(term.out.find("velt-flash update"), std::string::npos);
}

// While a bus asks the events question nothing else is drawn; what came
// meanwhile follows the answer, then the block.
TEST(BusDisplay, NothingComesBetweenAQuestionAndItsAnswer) {
  TestTerminal term(80);
  BusDisplay display({"/dev/ttyUSB0", "/dev/ttyUSB1"}, true, term);
  display.Bus(0).Progress("card 1: Device identification");
  display.Bus(1).Hold();
  const std::string beforeQuestion = term.out + term.err;
  display.Bus(0).Out("card 1: Memory clearing\n");
  display.Bus(0).Progress("card 1: Firmware updating 10%");
  EXPECT_EQ(term.out + term.err, beforeQuestion);
  EXPECT_EQ(term.Shown(), (Lines{"[ttyUSB1] velt-flash: the answer to this question holds for every bus of the run"}));
  display.Bus(1).Release();
  EXPECT_EQ(term.Shown(),
            (Lines{"[ttyUSB1] velt-flash: the answer to this question holds for every bus of the run",
                   "[ttyUSB0] card 1: Memory clearing", "[ttyUSB0] card 1: Firmware updating 10%", "[ttyUSB1]"}));
}

// Elsewhere (a file, a pipe, --json): each line behind its label, the JSON
// progress lines with their port first and still beginning with "{" (no
// other line does), each bus's document, result and cards left kept for
// the run's end.
TEST(BusDisplay, WithoutATerminalEveryLineNamesItsBus) {
  TestTerminal term(80);
  BusDisplay display({"/dev/a/ttyUSB0", "/dev/b/ttyUSB0", "COM5"}, false, term);
  EXPECT_EQ(BusLabels({"/dev/a/ttyUSB0", "/dev/b/ttyUSB0", "COM5", "\\\\.\\COM12",
                       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1AAA-if00-port0",
                       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0"}),
            (Lines{"/dev/a/ttyUSB0", "/dev/b/ttyUSB0", "COM5", "COM12", "A10K1AAA-if00-port0",
                   "pci-0000:00:14.0-usb-0:1.2:1.0-port0"}));
  EXPECT_FALSE(display.Bus(0).InPlace());
  display.Bus(2).Out("card 0: Memory clearing\n");
  display.Bus(2).JsonLine(R"({"progress":"card","address":0,"stage":"Memory clearing"})");
  display.Bus(0).Err("velt-flash: warning: x\nsecond line\n");
  EXPECT_EQ(term.out, "[COM5] card 0: Memory clearing\n");
  EXPECT_EQ(term.err, "{\"port\":\"COM5\",\"progress\":\"card\",\"address\":0,\"stage\":\"Memory clearing\"}\n"
                      "[/dev/a/ttyUSB0] velt-flash: warning: x\n[/dev/a/ttyUSB0] second line\n");
  display.Bus(1).Ended("port lost", "the adapter was disconnected");
  display.Bus(1).Json("{\"port\": \"/dev/b/ttyUSB0\"}\n");
  EXPECT_EQ(display.EndOf(1).Result, "port lost");
  EXPECT_EQ(display.EndOf(1).Document, "{\"port\": \"/dev/b/ttyUSB0\"}\n");
  display.Bus(1).LeftToDo({1, 2});
  EXPECT_EQ(display.EndOf(1).Left, (std::vector<int>{1, 2}));
  EXPECT_EQ(display.EndOf(0).Result, "");
}

// Once the runs have ended, the block leaves the screen: the tables and
// the lines after them tell how each bus ended, not a stale progress row.
TEST(BusDisplay, TheBlockLeavesTheScreenAtTheEnd) {
  TestTerminal term(80);
  BusDisplay display({"/dev/ttyUSB0", "/dev/ttyUSB1"}, true, term);
  display.Bus(0).Progress("card 1: Firmware updating 30% (470/1568 lines, 0:02 left)");
  display.Bus(1).Out("Addr  Type\n");
  display.Finish();
  display.Bus(1).Progress("card 2: Updating completed");
  term.Write(Screen::Stream::Out, "2 buses:\n");
  EXPECT_EQ(term.Shown(), (Lines{"[ttyUSB1] Addr  Type", "2 buses:"}));
}

// The run's exit code is the worst bus's; the lines at the end name each
// bus's result; the JSON document holds each bus's report in order.
TEST(BusDisplay, TheRunEndsAsItsWorstBus) {
  const struct {
    std::vector<int> codes;
    int worst;
  } cases[] = {{{kOk, kOk, kOk}, kOk},
               {{kOk, kCardFailed, kOk}, kCardFailed},
               {{kCardFailed, kNoPort, kOk}, kNoPort},
               {{kNoPort, 128 + 2, kCardFailed}, 130},
               {{kUsage, kCardFailed}, kUsage}};
  for (const auto& c : cases) EXPECT_EQ(WorstExit(c.codes), c.worst);
  EXPECT_EQ(BusesSummary({{"/dev/ttyUSB0", "ttyUSB0", "updated", "", 0},
                          {"COM5", "COM5", "port lost", "the adapter was disconnected", kNoPort}}),
            "2 buses:\n  ttyUSB0 (/dev/ttyUSB0): updated\n"
            "  COM5: port lost: the adapter was disconnected (exit code 3)\n");
  const auto doc = nlohmann::json::parse(
      BusesJson("update", 3, {"{\"port\": \"A\", \"result\": \"updated\"}\n", "{\"port\": \"B\", \"result\": \"port lost\"}\n"}));
  EXPECT_EQ(doc["exit_code"], 3);
  ASSERT_EQ(doc["buses"].size(), 2u);
  EXPECT_EQ(doc["buses"][1]["result"], "port lost");
}

// Two names of one device (a stable link and the device) are one bus: the
// run refuses them before anything goes on a bus.
TEST(BusDisplay, TwoNamesOfOnePortAreRefused) {
  char d[] = "/tmp/velt-one-port-XXXXXX";
  const std::string dir = ::mkdtemp(d);
  const std::string device = dir + "/ttyUSB0", link = dir + "/usb-FTDI_A1-if00-port0";
  { std::ofstream(device) << ""; }
  std::filesystem::create_symlink(device, link);
  EXPECT_EQ(OnePortTwice({device, dir + "/ttyUSB1", link}),
            device + " and " + link + " are one port (" + device + ")");
  EXPECT_EQ(OnePortTwice({device, dir + "/ttyUSB1", "COM5"}), "");
  std::filesystem::remove_all(dir);
}
