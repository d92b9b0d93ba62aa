#include "cli/bus_output.h"

#include <cstdio>
#include <iostream>

#include "cli/line_in_place.h"
#include "tools/terminal.h"

namespace velt::flash {

// A report or a message comes on a line of its own, after the progress
// line.
void DirectOutput::Out(const std::string& Text) {
  EndProgress();
  std::fputs(Text.c_str(), stdout);
  std::fflush(stdout);
}

void DirectOutput::Err(const std::string& Text) {
  EndProgress();
  std::cerr << Text << std::flush;
}

void DirectOutput::Json(const std::string& Document) { std::cout << Document << std::flush; }

void DirectOutput::JsonLine(const std::string& Line) {
  std::fprintf(stderr, "%s\n", Line.c_str());
  std::fflush(stderr);
}

bool DirectOutput::InPlace() const { return IsTerminal(StdStream::Out); }

void DirectOutput::Progress(const std::string& Line) {
  std::fputs(InPlaceLine(Line, TerminalColumns()).c_str(), stdout);
  std::fflush(stdout);
  open_ = true;
}

void DirectOutput::EndProgress() {
  if (!open_) return;
  open_ = false;
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace velt::flash
