#pragma once
// A progress line rewritten in place on a terminal: it must never reach the
// terminal's last column, or the terminal wraps it (or moves to the next
// line) and every rewrite scrolls the screen by a line.
#include <string>

namespace velt::flash {

// The columns a line rewritten in place may use on a terminal Columns wide
// (0: unknown, taken as 80): one fewer, never less than 1.
int InPlaceWidth(int Columns);

// "\r" and Line cut or padded with blanks to InPlaceWidth(Columns) columns
// (a UTF-8 character is one column and never cut in two), so that it covers
// the line before it.
std::string InPlaceLine(const std::string& Line, int Columns);

}  // namespace velt::flash
