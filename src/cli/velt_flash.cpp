// velt-flash: search and update cards without a window.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/build_dates.h"
#include "cli/console_utf8.h"
#include "cli/flash_command_line.h"
#include "cli/flash_run.h"
#include "cli/history_command.h"
#include "cli/ports_text.h"
#include "cli/run_advice.h"
#include "cli/several_buses.h"
#include "firmware/builtin_image.h"
#include "firmware/firmware.h"
#include "firmware/identity_block.h"
#include "firmware/image_info.h"
#include "history/run_recorder.h"
#include "serial/port_list.h"
#include "tools/files.h"

namespace {

using namespace velt;
using namespace velt::flash;

// Puts the image's name before each message from the loader; an empty name stands for the built-in
// image.
class StderrMessages : public MessageSink {
 public:
  explicit StderrMessages(std::string file) : file_(std::move(file)) {}
  void ShowMessage(const std::string& Text) override {
    std::cerr << "velt-flash: " << (file_.empty() ? "built-in image" : file_) << ": " << Text << "\n";
  }

 private:
  std::string file_;
};

// An image that cannot be used: said on stderr, and as JSON with --json.
int ImageError(const Options& o, const std::string& why) {
  std::cerr << "velt-flash: " << why << "; nothing was sent\n";
  // With several ports, each gets the same error in its own report, so a reader of the JSON finds
  // the "buses" list here as after a real run.
  if (o.json && o.ports.size() > 1) {
    std::vector<std::string> reports;
    for (const std::string& port : o.ports)
      reports.push_back(JsonError({o.command, port, "image error", "", why, std::nullopt}));
    std::cout << BusesJson(o.command, kUsage, reports);
  } else if (o.json) {
    std::cout << JsonError({o.command, o.port, "image error", "", why, std::nullopt});
  }
  return kUsage;
}

int Main(int argc, char** argv) {
  Options o;
  // Zero or more is a final exit code; a negative value means the options are read and the run
  // goes on.
  if (const int rc = ReadFlashCommandLine(argc, argv, o); rc >= 0) return rc;
  if (o.command == "history") return RunHistory(o);
  if (o.command == "ports") {
    const std::vector<PortInfo> ports = ListSerialPorts();
    if (o.json) {
      std::cout << JsonPorts(ports);
      return kOk;
    }
    std::cout << PortsText(ports);
    return kOk;
  }

  // The image is loaded first: nothing goes on the bus with a bad one, and a
  // named image is that file or nothing (never the built-in one instead).
  std::optional<JsonImage> image;
  // Both stay empty for a command other than update, and RunOnBuses then gets no image.
  std::shared_ptr<const FirmwareImage> firmwareImage;
  if (o.command == "update") {
    if (!o.image.empty()) {
      // Checked before loading, so that an unreadable file is reported with its own reason.
      const std::string why = WhyNotReadable(o.image);
      if (!why.empty()) return ImageError(o, o.image + ": " + why);
    }
    // Declared before the loader that takes it, so it is destroyed after it.
    StderrMessages messages(o.image);
    TFirmWare firmware(messages, BuiltInImage());
    try {
      if (!firmware.LoadImage(o.image)) {
        // For a named file a hint, when there is one, replaces the loader's own refusal. If both
        // are empty the message gives no reason.
        const std::string hint = o.image.empty() ? "" : HexImageHint(o.image);
        const std::string why = hint.empty() ? firmware.Refusal() : hint;
        return ImageError(o, why.empty() ? "the image does not load" : "the image does not load: " + why);
      }
    } catch (const std::exception& e) {
      // An exception while loading ends as an image error too, with the same report and exit code
      // as a refusal.
      return ImageError(o, e.what());
    }
    const TFirmHeader& h = firmware.Header;
    // A nonzero Source marks the built-in image. Finding it after a file was named means the file
    // was not used, so the run is refused.
    if (!o.image.empty() && h.Source != 0) return ImageError(o, o.image + ": cannot be read as a file");
    // The shared pointer keeps the image alive after the loader goes out of scope at the end of
    // this block; lines refers into that image.
    firmwareImage = firmware.Image();
    const std::vector<TLDane>& lines = firmwareImage->Records;
    image = JsonImage{h.Version, h.DateText, h.Source != 0, h.FileName, lines.size(), CardVersionOf(lines)};
    image->Sha256 = history::ImageSha256(*firmwareImage, BuiltInImage());
    const std::optional<int64_t> seconds = BuildTimeSeconds(h.DateText);
    const std::string date = seconds ? ", built " + cli::IsoDate(*seconds) : "";
    // Left out with --json, where standard output carries the JSON document. A build date that
    // cannot be read is dropped from the line.
    if (!o.json)
      std::printf("image: version %s%s, %zu program lines%s\n", h.Version.c_str(), date.c_str(), lines.size(),
                  h.Source ? " (built in)" : (" (" + h.FileName + ")").c_str());
  }

  return RunOnBuses(o, image, firmwareImage);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before Main, so it precedes all that Main prints.
  velt::ConsoleTakesUtf8();
  return Main(argc, argv);
}
