// velt-flash: search and update cards without a window.
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/flash_command_line.h"
#include "cli/flash_run.h"
#include "firmware/builtin_image.h"
#include "firmware/firmware.h"
#include "serial/port_list.h"
#include "tools/files.h"

namespace {

using namespace velt;
using namespace velt::flash;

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
  if (const int rc = ReadFlashCommandLine(argc, argv, o); rc >= 0) return rc;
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
