#include "options/program_options.h"

#include <iostream>
#include <optional>

#include "velt_version.h"

namespace velt::options {

std::string VersionText(const std::string& Program) {
  return Program + " " + kProjectVersion + " (git " + kGitDescription + ")";
}

void SetUpApp(CLI::App& App, const std::string& Program, const std::string& Description) {
  App.name(Program);
  App.description(Description);
  // The same options on every system: on Windows "/x" is a path, never an
  // option (CLI11 would take it for one there by default).
  App.allow_windows_style_options(false);
  App.set_version_flag("-V,--version", VersionText(Program), "Show the program's version and exit");
  App.set_help_flag("-h,--help", "Show this help and exit");
}

namespace {

// The command of App named Name; null when it has none.
CLI::App* Command(CLI::App& App, const std::string& Name) {
  for (CLI::App* c : App.get_subcommands({}))
    if (c->check_name(Name)) return c;
  return nullptr;
}

}  // namespace

int ParseCommandLine(CLI::App& App, int Argc, char** Argv, const std::string& Usage) {
  // "help" and "help COMMAND", as people type them, for a program with
  // commands: the same text as --help and COMMAND --help.
  if (Argc >= 2 && Argc <= 3 && std::string(Argv[1]) == "help" && !App.get_subcommands({}).empty() &&
      !Command(App, "help")) {
    CLI::App* command = Argc == 3 ? Command(App, Argv[2]) : &App;
    if (command) {
      std::cout << command->help();
      return 0;
    }
    const std::string& name = App.get_name();
    std::cerr << name << ": no command " << Argv[2] << "\n" << Usage << "(" << name << " --help for every command)\n";
    return kUsageExit;
  }
  try {
    App.parse(Argc, Argv);
    return -1;
  } catch (const CLI::Success& e) {
    return App.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::string& name = App.get_name();
    std::cerr << name << ": " << e.what() << "\n" << Usage << "(" << name << " --help"
              << (App.get_subcommands({}).empty() ? "" : ", or " + name + " COMMAND --help,") << " for every option)\n";
    return kUsageExit;
  }
}

CLI::Validator NumberIn(uint64_t Min, uint64_t Max, NumberForm Form) {
  return CLI::Validator(
      [Min, Max, Form](std::string& text) -> std::string {
        if (const std::optional<uint64_t> n = ParseUnsigned(text, Min, Max, Form)) {
          text = std::to_string(*n);
          return "";
        }
        const std::string range = Max == UINT64_MAX ? "a whole number"
                                                    : "a number from " + std::to_string(Min) + " to " + std::to_string(Max);
        return "must be " + range + (Form.Hex ? " (decimal, or hexadecimal after 0x)" : " (decimal)");
      },
      "");
}

}  // namespace velt::options
