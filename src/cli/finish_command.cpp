#include "cli/finish_command.h"

#include <cstring>
#include <filesystem>

namespace velt::flash {

std::string ShellQuoted(const std::string& Word) {
  static const char* kLiteral =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
  bool plain = !Word.empty();
  for (char c : Word) plain = plain && c != '\0' && std::strchr(kLiteral, c) != nullptr;
  if (plain) return Word;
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

std::string FinishCommand(const Options& o, const std::vector<int>& Cards) {
  std::string command = "velt-flash update --port " + ShellQuoted(o.port);
  if (!o.image.empty()) {
    // The same file from any folder the command is run in: its folder
    // resolved (a ".." after a link means the link's target's parent), its
    // own name kept as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(o.image, error);
    const std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), error);
    command += " --image " + ShellQuoted(error ? o.image : (folder / absolute.filename()).string());
  }
  if (o.answer == HeadlessHost::Answer::Yes) command += " --yes";
  if (o.answer == HeadlessHost::Answer::No) command += " --no";
  command += " --cards ";
  for (size_t i = 0; i < Cards.size(); ++i) {
    if (i > 0) command.push_back(',');
    command.append(std::to_string(Cards[i]));
  }
  return command;
}

}  // namespace velt::flash
