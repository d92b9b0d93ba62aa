#include "cli/bus_output.h"

#include <cstdio>
#include <iostream>

#include "cli/line_in_place.h"
#include "tools/terminal.h"

namespace velt::flash {

void StandardScreen::Write(Stream Which, const std::string& Text) {
  if (Which == Stream::Out) {
    std::fputs(Text.c_str(), stdout);
    std::fflush(stdout);
  } else {
    std::fflush(stdout);
    std::cerr << Text << std::flush;
  }
}

int StandardScreen::Columns() { return TerminalColumns(); }

// A report or a message comes on a line of its own, after the progress
// line.
void DirectOutput::Out(const std::string& Text) {
  EndProgress();
  screen_.Write(Screen::Stream::Out, Text);
}

void DirectOutput::Err(const std::string& Text) {
  EndProgress();
  screen_.Write(Screen::Stream::Err, Text);
}

void DirectOutput::Json(const std::string& Document) { screen_.Write(Screen::Stream::Out, Document); }

void DirectOutput::JsonLine(const std::string& Line) { screen_.Write(Screen::Stream::Err, Line + "\n"); }

bool DirectOutput::InPlace() const { return IsTerminal(StdStream::Out); }

void DirectOutput::Progress(const std::string& Line) {
  screen_.Write(Screen::Stream::Out, InPlaceLine(Line, screen_.Columns()));
  open_ = true;
}

void DirectOutput::EndProgress() {
  if (!open_) return;
  open_ = false;
  screen_.Write(Screen::Stream::Out, "\n");
}

}  // namespace velt::flash
