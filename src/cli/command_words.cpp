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
  // stretch; a % or a " closes it for a moment, the same for both.
  std::string out = "\"";
  size_t backslashes = 0;  // held back: their number depends on what follows
  for (char c : Word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Closed (nothing held precedes this quote), then 2n+1 backslashes
      // and a quote the C runtime takes as n backslashes and a quote, the
      // quote escaped for cmd.exe (which would otherwise start a stretch).
      out += "\"" + std::string(2 * backslashes + 1, '\\') + "^\"\"";
    } else if (c == '%') {
      // The held backslashes come before the closing quote: doubled.
      out += std::string(2 * backslashes, '\\') + "\"^%\"";
    } else {
      out.append(backslashes, '\\');
      out.push_back(c == '\r' || c == '\n' ? '?' : c);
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
