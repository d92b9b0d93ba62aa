#pragma once
// The standard streams shared by the buses of one run on several at once.
// Each bus writes through its own BusOutput:
//   - every line it writes begins with its label, "[ttyUSB0] ", except a
//     line that begins with two blanks (a command to run, a list under a
//     message), which stays as it is, so that it can be copied and run;
//   - on a terminal that moves its cursor, the buses' progress lines are a
//     block of one line per bus at the bottom, each rewritten in place; a
//     message comes above the block, which is drawn again below it;
//   - elsewhere a progress line is one line, like any other;
//   - its JSON progress lines carry its port ("port" first) and no label,
//     so that each still begins with "{"; its JSON document is kept for the
//     run's one document.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/bus_output.h"

namespace velt::flash {

// Each port's label: its last path element ("ttyUSB0", "COM5"), of a USB
// adapter's stable name its serial number and interface ("A10K1AAA-if00-
// port0" of usb-FTDI_FT232R_USB_UART_A10K1AAA-if00-port0); the whole port
// where two ports would share one.
std::vector<std::string> BusLabels(const std::vector<std::string>& Ports);

class BusDisplay {
 public:
  // InPlace: the progress lines are the block at the bottom (a terminal that
  // moves its cursor).
  BusDisplay(const std::vector<std::string>& Ports, bool InPlace, Screen& Out);
  ~BusDisplay();

  // Bus I's output.
  BusOutput& Bus(size_t I);

  // The runs have ended: the block is taken off the screen (the tables
  // and the lines after them tell how each bus ended).
  void Finish();

  // How bus I's run ended: its result and error (as its JSON report words
  // them) and its JSON document (--json); empty before its end.
  struct BusEnd {
    std::string Result, Error, Document;
    std::vector<int> Left;  // the cards it left to do
  };
  BusEnd EndOf(size_t I) const;

 private:
  class Channel;
  friend class Channel;

  // Text behind the bus's label (WithLabel), or as it is.
  void Write(size_t Bus, Screen::Stream Which, const std::string& Text, bool WithLabel = true);
  void SetLine(size_t Bus, const std::string& Line);
  void Hold(size_t Bus);
  void Release();
  void Ended(size_t Bus, const std::string& Result, const std::string& Error);
  void Kept(size_t Bus, const std::string& Document);
  void Left(size_t Bus, const std::vector<int>& Cards);

  // Under m_: the block taken off the screen, and drawn again.
  void EraseBlock();
  void DrawBlock();
  std::string BlockRow(size_t Bus);

  const std::vector<std::string> ports_, labels_;
  const bool inPlace_;
  Screen& screen_;
  std::vector<std::unique_ptr<Channel>> channels_;
  mutable std::mutex m_;
  std::vector<std::string> lines_;  // each bus's progress line
  size_t drawn_ = 0;                // the block's rows on the screen
  bool held_ = false;               // a question is being asked
  bool finished_ = false;           // the block is drawn no more
  struct Pending {
    Screen::Stream Which;
    std::string Text;
  };
  std::vector<Pending> pending_;  // written while the question was asked
  std::vector<BusEnd> ends_;
};

}  // namespace velt::flash
