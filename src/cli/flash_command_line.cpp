#include "cli/flash_command_line.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "cli/build_dates.h"
#include "cli/stop_signal.h"
#include "options/program_options.h"
#include "serial/port_names.h"
#include "tools/host_system.h"
#include "tools/numbers.h"
#include "tools/trimmed.h"

namespace velt::flash {

namespace {

const char* kUsage =
    "usage:\n"
    "  velt-flash ports [--json]\n"
    "  velt-flash search -p PORT [-p PORT ...] [--json] [--log FILE]\n"
    "  velt-flash update -p PORT [-p PORT ...] [-i IMAGE] [--cards [PORT:]0,3,...] [--skip-current]\n"
    "                    [-y | --no] [--json] [--log FILE] [--no-history]\n"
    "  velt-flash history [--json | --csv | --html FILE] [--since YYYY-MM-DD] [--port PORT] [--card N]\n";

// How the port's variable is written where the operator types commands.
std::string PortVariable(HostSystem System) { return System == HostSystem::Windows ? "%VELT_PORT%" : "$VELT_PORT"; }

// How the history's variable is written there.
std::string HistoryVariable(HostSystem System) {
  return System == HostSystem::Windows ? "%VELT_HISTORY%" : "$VELT_HISTORY";
}

// "0,3,15" into addresses 0 to 15; false with the item that is none.
bool ParseCards(const std::string& Text, std::vector<int>& Cards, std::string& Bad) {
  // Items are appended as they are read, so Cards keeps those before a bad one, and repeats stay
  // in. A trailing comma yields no further item: "0,3," reads as 0 and 3. An empty text has no
  // items at all and returns true, which is why the validator of --cards tests for it separately.
  std::stringstream ss(Text);
  for (std::string item; std::getline(ss, item, ',');) {
    const std::optional<int64_t> n = ParseNumber(item, 0, 15);
    if (!n) {
      Bad = item;
      return false;
    }
    Cards.push_back(static_cast<int>(*n));
  }
  return true;
}

// A port as the operator wrote it, read as the window reads its C= (5 and
// com5 are COM5); a word that names no port of those forms is kept as it
// is, for the port's opening to say what is wrong with it.
std::string PortName(const std::string& Word) {
  const std::string named = OperatorPortName(Word);
  return named.empty() ? Word : named;
}

// The buses' ports, in the order given: those of --port, else VELT_PORT's
// (separated by commas there, as one variable holds them all).
void ReadPorts(const std::vector<std::string>& Given, Options& Out) {
  std::string source = "--port";
  std::vector<std::string> words = Given;
  if (const char* fromEnvironment = std::getenv("VELT_PORT"); words.empty() && fromEnvironment && *fromEnvironment) {
    source = "VELT_PORT";
    std::stringstream ss(fromEnvironment);
    for (std::string item; std::getline(ss, item, ',');) words.push_back(Trimmed(item));
    // getline gives no item after a last comma.
    if (std::string(fromEnvironment).back() == ',') words.emplace_back();
    for (const std::string& w : words)
      if (w.empty())
        throw CLI::ValidationError(source, std::string("takes ports separated by commas, and holds an empty item: ") +
                                               fromEnvironment);
  }
  if (words.empty()) throw CLI::RequiredError("--port (or VELT_PORT)");
  Out.ports.clear();
  for (const std::string& w : words) {
    if (w.empty()) throw CLI::ValidationError(source, "takes a port, and was given none");
    const std::string port = PortName(w);
    if (std::find(Out.ports.begin(), Out.ports.end(), port) != Out.ports.end())
      throw CLI::ValidationError(source, port + " given twice");
    Out.ports.push_back(port);
  }
  Out.port = Out.ports.front();
}

// A value of --cards: "0,3" for every bus, or "PORT:0,3" for one. A list
// has no ':', and a port may (Linux's by-path names do): the list is what
// follows the last one.
struct CardsValue {
  bool forOneBus = false;
  std::string port, list;
};

CardsValue SplitCards(const std::string& Text) {
  const size_t colon = Text.rfind(':');
  if (colon == std::string::npos) return {false, "", Text};
  return {true, Text.substr(0, colon), Text.substr(colon + 1)};
}

// Why Text is no value of --cards; empty when it is one.
std::string CardsProblem(const std::string& Text) {
  const CardsValue value = SplitCards(Text);
  if (value.forOneBus && value.port.empty()) return "names no port before the ':' of " + Text;
  std::vector<int> cards;
  std::string bad;
  if (value.list.empty()) return "takes addresses 0 to 15, and was given none";
  if (!ParseCards(value.list, cards, bad)) return "takes addresses 0 to 15: " + (bad.empty() ? "an empty item" : bad);
  return "";
}

// The cards of every bus and of each bus given on its own, once each; a
// bus named must be one of this run's.
void ReadCards(const std::vector<std::string>& Given, Options& Out) {
  Out.cardsGiven = !Given.empty();
  Out.cards.clear();
  Out.busCards.clear();
  std::optional<std::string> forEveryBus;
  for (const std::string& text : Given) {
    const CardsValue value = SplitCards(text);
    std::vector<int> cards;
    std::string bad;
    ParseCards(value.list, cards, bad);
    if (!value.forOneBus) {
      if (forEveryBus)
        throw CLI::ValidationError("--cards", "the cards of every bus given twice: " + *forEveryBus + " and " + text);
      forEveryBus = text;
      Out.cards = cards;
      continue;
    }
    const std::string port = PortName(value.port);
    if (std::find(Out.ports.begin(), Out.ports.end(), port) == Out.ports.end()) {
      std::string buses;
      for (const std::string& p : Out.ports) buses += (buses.empty() ? "" : ", ") + p;
      throw CLI::ValidationError("--cards", "names " + port + ", which is not a bus of this run (its buses: " + buses + ")");
    }
    if (!Out.busCards.emplace(port, cards).second)
      throw CLI::ValidationError("--cards", "the cards of " + port + " given twice");
  }
}

struct BusFlags {
  bool yes = false, no = false;
  std::vector<std::string> ports, cards;
};

// The options of a command that goes on the bus. --port may be given once
// for each bus; each takes one port, so that a word after it is never
// taken for another.
void AddBusOptions(CLI::App& Command, Options& Out, BusFlags& Flags) {
  const HostSystem system = ThisSystem();
  const std::string port = system == HostSystem::Windows ? "The serial port of a bus: COM5, or its number, 5"
                                                         : "The serial port of a bus";
  Command
      .add_option("-p,--port", Flags.ports,
                  port + "; once for each bus (default: " + PortVariable(system) + ", commas between ports)")
      ->type_name("PORT")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // The environment is read here, for the command given only: an option's
  // own variable would be filled for every command. The cards are read
  // after the ports, which they may name.
  Command.final_callback([&Out, &Flags] {
    ReadPorts(Flags.ports, Out);
    ReadCards(Flags.cards, Out);
  });
  Command.add_flag("--json", Out.json,
                   "Report as one JSON document on stdout; the progress goes to stderr as JSON lines");
  Command.add_option("--log", Out.log, "Write the diagnostic log to FILE")->type_name("FILE");
}

}  // namespace

std::string FlashHelpFooter(HostSystem System) {
  return "update searches the bus, then updates the cards the search selected; --cards\n"
         "restricts the update to those addresses and adds any the search did not find;\n"
         "--skip-current leaves out the cards that already run the image's firmware.\n"
         "--yes/--no answer the question about a card's stored events (asked once on the\n"
         "terminal otherwise; without one the update stops at such a card and says so).\n"
         "search asks nothing and removes nothing. The port defaults to " +
         PortVariable(System) + ".\n" +
         "Several --port (or " + PortVariable(System) + " holding several, comma-separated) search or\n"
         "update those buses at once, one engine each; --cards PORT:LIST restricts one\n"
         "bus; the exit code is the worst of the buses' (the highest).\n" +
         "Each update is recorded in the history file (" + HistoryVariable(System) + ", else the\n"
         "user's data folder); history lists the runs recorded, newest last.\n" +
         "exit codes: 0 success, 1 a card failed or the process stopped early, 2 usage or\n"
         "            image error, 3 port error,\n"
         "            " +
         StopExitCodes(System);
}

int ReadFlashCommandLine(int Argc, char** Argv, Options& Out) {
  CLI::App app;
  options::SetUpApp(app, "velt-flash", "Searches the card bus and updates the cards' firmware, without a window.");
  app.footer(FlashHelpFooter(ThisSystem()));
  app.require_subcommand(1);
  app.add_subcommand("ports", "Lists the serial ports")->add_flag("--json", Out.json, "List them as JSON");
  BusFlags flags;
  CLI::App* search = app.add_subcommand("search", "Searches the bus and lists the cards found");
  AddBusOptions(*search, Out, flags);
  CLI::App* update = app.add_subcommand("update", "Searches the bus, then updates the cards selected");
  AddBusOptions(*update, Out, flags);
  // Only an update removes a card's stored events.
  CLI::Option* yes = update->add_flag("-y,--yes", flags.yes, "Remove a card's stored events without asking");
  update->add_flag("--no", flags.no, "Keep a card's stored events: the update stops there")->excludes(yes);
  update->add_option("-i,--image", Out.image, "The image to write (default: the built-in one)")->type_name("IMAGE");
  update
      ->add_option("--cards", flags.cards,
                   "Update these addresses only, found or not; PORT:0,3 those of that bus (once for each bus)")
      ->type_name("[PORT:]0,3,...")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator([](std::string& text) { return CardsProblem(text); }, ""));

  update->add_flag("--skip-current", Out.skipCurrent,
                   "Leave out the cards that already run the image's firmware (their version is the image's)");
  bool noHistory = false;
  update->add_flag("--no-history", noHistory, "Do not record the update in the history file");
  std::string since, card;
  CLI::App* history = app.add_subcommand("history", "Lists the updates recorded in the history file");
  CLI::Option* json = history->add_flag("--json", Out.json, "List them as one JSON array");
  CLI::Option* csv = history->add_flag("--csv", Out.csv, "List them as CSV, a row for each card")->excludes(json);
  history->add_option("--html", Out.html, "Write them as one printable page to FILE")
      ->type_name("FILE")
      ->excludes(json)
      ->excludes(csv);
  history->add_option("--since", since, "Only the runs begun on this day or later")
      ->type_name("YYYY-MM-DD")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            int64_t seconds = 0;
            return cli::ParseDate(text, seconds) ? "" : "takes a day as YYYY-MM-DD: " + text;
          },
          ""));
  history->add_option("--port", Out.historyPort, "Only the runs on this port")->type_name("PORT");
  history->add_option("--card", card, "Only the runs that wrote this address, with its row only")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return ParseNumber(text, 0, 15) ? "" : "takes an address 0 to 15: " + text;
          },
          ""));

  if (const int rc = options::ParseCommandLine(app, Argc, Argv, kUsage); rc >= 0) return rc;
  Out.history = !noHistory;
  if (int64_t seconds = 0; !since.empty() && cli::ParseDate(since, seconds)) Out.since = cli::IsoDate(seconds);
  if (const std::optional<int64_t> n = ParseNumber(card, 0, 15)) Out.historyCard = static_cast<int>(*n);
  Out.command = app.get_subcommands().front()->get_name();
  if (flags.yes) Out.answer = HeadlessHost::Answer::Yes;
  if (flags.no) Out.answer = HeadlessHost::Answer::No;
  return -1;
}

}  // namespace velt::flash
