#include "cli/finish_command.h"

#include <filesystem>

namespace velt::flash {

CommandForm ThisSystemsForm() {
  const HostSystem system = ThisSystem();
  const std::string path = system == HostSystem::Windows ? ProgramPath() : "";
  return {system, path.empty() ? "velt-flash" : path};
}

namespace {

std::string CardList(const std::vector<int>& Cards) {
  std::string list;
  for (size_t i = 0; i < Cards.size(); ++i) list += (i > 0 ? "," : "") + std::to_string(Cards[i]);
  return list;
}

// The program, the command and each port; the image and the answer.
std::string CommandHead(const Options& o, const std::vector<std::string>& Ports, const CommandForm& Form) {
  auto quoted = [&](const std::string& word) { return QuotedFor(Form.System, word); };
  std::string command = QuotedFor(Form.System, Form.Program, true) + " update";
  for (const std::string& port : Ports) command += " --port " + quoted(port);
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
  return command;
}

}  // namespace

std::string FinishCommand(const Options& o, const std::vector<int>& Cards, const CommandForm& Form) {
  return CommandHead(o, {o.port}, Form) + " --cards " + CardList(Cards);
}

std::string FinishBusesCommand(const Options& o, const std::vector<BusToFinish>& Buses, const CommandForm& Form) {
  std::vector<std::string> ports;
  for (const BusToFinish& b : Buses) ports.push_back(b.Port);
  std::string command = CommandHead(o, ports, Form);
  for (const BusToFinish& b : Buses) command += " --cards " + QuotedFor(Form.System, b.Port + ":" + CardList(b.Cards));
  return command;
}

}  // namespace velt::flash
