#include "cli/command_words.h"

#include <cstring>

namespace velt::flash {

namespace {

bool AllIn(const std::string& Word, const char* Literal) {
  bool plain = !Word.empty();
  for (char c : Word) plain = plain && c != '\0' && std::strchr(Literal, c) != nullptr;
  return plain;
}

}  // namespace

std::string ShellQuoted(const std::string& Word) {
  if (AllIn(Word, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-")) return Word;
  std::string out = "'";
  for (char c : Word) {
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string CmdQuoted(const std::string& Word, bool Program) {
  static const char* kLiteral = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@+:./\\-,=";
  static const char* kLiteralProgram = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@+:./\\-";
  if (AllIn(Word, Program ? kLiteralProgram : kLiteral)) return Word;
  // Inside the quotes both cmd.exe and the C runtime are in a quoted
  // stretch; a % closes it for a moment, the same for both.
  std::string out = "\"";
  size_t backslashes = 0;  // held back: their number depends on what follows
  for (char c : Word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '%') {
      // The held backslashes come before the closing quote: doubled. A %
      // outside the quotes is plain to cmd.exe, and a name between two of
      // them then holds a quote: no variable's.
      out += std::string(2 * backslashes, '\\') + "\"%\"";
    } else {
      out.append(backslashes, '\\');
      out.push_back(c == '"' || c == '\r' || c == '\n' ? '?' : c);
    }
    backslashes = 0;
  }
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

std::string QuotedFor(HostSystem System, const std::string& Word, bool Program) {
  return System == HostSystem::Windows ? CmdQuoted(Word, Program) : ShellQuoted(Word);
}

}  // namespace velt::flash
