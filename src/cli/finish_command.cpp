#include "cli/finish_command.h"

#include <filesystem>

namespace velt::flash {

CommandForm ThisSystemsForm() {
  const HostSystem system = ThisSystem();
  const std::string path = system == HostSystem::Windows ? ProgramPath() : "";
  return {system, path.empty() ? "velt-flash" : path};
}

std::string FinishCommand(const Options& o, const std::vector<int>& Cards, const CommandForm& Form) {
  auto quoted = [&](const std::string& word) { return QuotedFor(Form.System, word); };
  std::string command = QuotedFor(Form.System, Form.Program, true) + " update --port " + quoted(o.port);
  if (!o.image.empty()) {
    // The same file from any folder the command is run in: its folder
    // resolved (a ".." after a link means the link's target's parent), its
    // own name kept as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(o.image, error);
    const std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), error);
    command += " --image " + quoted(error ? o.image : (folder / absolute.filename()).string());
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
