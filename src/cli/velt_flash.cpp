// velt-flash: search and update cards without a window.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/flash_options.h"
#include "cli/flash_run.h"
#include "firmware/builtin_image.h"
#include "firmware/firmware.h"
#include "serial/port_list.h"
#include "tools/files.h"

namespace {

using namespace velt;
using namespace velt::flash;

const char* kUsageText =
    "usage:\n"
    "  velt-flash ports\n"
    "  velt-flash search --port PATH [--yes | --no] [--json] [--log FILE]\n"
    "  velt-flash update --port PATH [--image FILE] [--cards 0,3,...] [--yes | --no]\n"
    "                    [--json] [--log FILE]\n"
    "  update searches the bus, then updates the cards the search selected; --cards\n"
    "  restricts the update to those addresses and adds any the search did not find.\n"
    "  --yes/--no answer the question about a card's stored events (asked on the\n"
    "  terminal otherwise, and answered No without one).\n"
    "exit codes: 0 success, 1 a card failed or the process stopped early, 2 usage or\n"
    "            image error, 3 port error, 130 interrupted\n";

struct UsageError {
  std::string what;
};

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) throw UsageError{"no command"};
  o.command = a[0];
  if (o.command != "ports" && o.command != "search" && o.command != "update" && o.command != "--help")
    throw UsageError{"unknown command " + o.command};
  bool yes = false, no = false;
  for (size_t i = 1; i < a.size(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= a.size()) throw UsageError{a[i] + " needs a value"};
      return a[++i];
    };
    if (a[i] == "--port") o.port = value();
    else if (a[i] == "--image") o.image = value();
    else if (a[i] == "--log") o.log = value();
    else if (a[i] == "--json") o.json = true;
    else if (a[i] == "--yes") yes = true;
    else if (a[i] == "--no") no = true;
    else if (a[i] == "--help") o.command = "--help";
    else if (a[i] == "--cards") {
      o.cardsGiven = true;
      std::stringstream ss(value());
      for (std::string item; std::getline(ss, item, ',');) {
        try {
          size_t used = 0;
          const int n = std::stoi(item, &used);
          if (used != item.size() || n < 0 || n > 15) throw 0;
          o.cards.push_back(n);
        } catch (...) {
          throw UsageError{"--cards takes addresses 0 to 15: " + item};
        }
      }
    } else {
      throw UsageError{"unknown argument " + a[i]};
    }
  }
  if (yes && no) throw UsageError{"--yes and --no together"};
  if (yes) o.answer = HeadlessHost::Answer::Yes;
  if (no) o.answer = HeadlessHost::Answer::No;
  if ((o.command == "search" || o.command == "update") && o.port.empty()) throw UsageError{"--port is needed"};
  if (o.command != "update" && (!o.image.empty() || o.cardsGiven)) throw UsageError{"--image and --cards belong to update"};
  return o;
}

class StderrMessages : public MessageSink {
 public:
  explicit StderrMessages(std::string file) : file_(std::move(file)) {}
  void ShowMessage(const std::string& Text) override {
    std::cerr << "velt-flash: " << (file_.empty() ? "built-in image" : file_) << ": " << Text << "\n";
  }

 private:
  std::string file_;
};

int Main(int argc, char** argv) {
  Options o;
  try {
    o = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "velt-flash: " << e.what << "\n" << kUsageText;
    return kUsage;
  }
  if (o.command == "--help") {
    std::cout << kUsageText;
    return kOk;
  }
  if (o.command == "ports") {
    for (const PortInfo& p : ListSerialPorts())
      std::cout << p.Path << (p.Description.empty() ? "" : "  " + p.Description) << "\n";
    return kOk;
  }

  // The image is loaded first: nothing goes on the bus with a bad one, and a
  // named image is that file or nothing (never the built-in one instead).
  if (o.command == "update") {
    if (!o.image.empty()) {
      const std::string why = WhyNotReadable(o.image);
      if (!why.empty()) {
        std::cerr << "velt-flash: " << o.image << ": " << why << "; nothing was sent\n";
        return kUsage;
      }
    }
    StderrMessages messages(o.image);
    TFirmWare firmware(messages, BuiltInImage());
    try {
      if (!firmware.LoadImage(o.image)) {
        std::cerr << "velt-flash: the image does not load; nothing was sent\n";
        return kUsage;
      }
    } catch (const std::exception& e) {
      std::cerr << "velt-flash: " << e.what() << "; nothing was sent\n";
      return kUsage;
    }
    if (!o.image.empty() && firmware.Header.Source != 0) {
      std::cerr << "velt-flash: " << o.image << ": cannot be read as a file; nothing was sent\n";
      return kUsage;
    }
    if (!o.json)
      std::printf("image: version %s, %zu program lines%s\n", firmware.Header.Version.c_str(), Records.size(),
                  firmware.Header.Source ? " (built in)" : (" (" + firmware.Header.FileName + ")").c_str());
  }

  return RunOnBus(o);
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
