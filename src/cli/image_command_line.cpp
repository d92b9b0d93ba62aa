/*
 * Turns the arguments into one ImageRequest in two stages. CLI11 first checks them: names and the
 * version text go straight into the request, while numbers, dates and the format wait in local
 * strings. Only after a successful parse, and only for pack, are those strings converted. Inspect
 * and unpack return before that, so their request keeps its defaults for the pack settings.
 */
#include "cli/image_command_line.h"

#include <cstdint>
#include <ctime>
#include <optional>

#include "cli/build_dates.h"
#include "options/program_options.h"

namespace velt::image {

namespace {

const char* kUsage =
    "usage:\n"
    "  velt-image pack INPUT -o OUT --version TEXT [--date YYYY-MM-DD | --unix SECONDS]\n"
    "                  [--line-size N] [--base ADDR] [--seed N] [--format hex|bin]\n"
    "  velt-image inspect FILE\n"
    "  velt-image unpack FILE -o OUT.hex\n";

const char* kPackHelp =
    "INPUT ending in .hex, .ihex or .ihx (any case) is Intel HEX, and so is content\n"
    "that begins with ':' and reads as Intel HEX; anything else is raw binary loaded\n"
    "at --base. --format decides alone when given. Without --date or --unix the\n"
    "build time is now. Numbers are decimal, or hexadecimal after 0x.";

// Wraps a parser as a CLI11 validator, for which an empty string means valid and any other text is
// the error. The parsed number is dropped and the text stays as typed, so the same parser has to
// run again once the command line is accepted.
CLI::Validator Check(bool (*Parse)(const std::string&, int64_t&), const std::string& Shape) {
  return CLI::Validator(
      [Parse, Shape](std::string& text) -> std::string {
        int64_t v = 0;
        return Parse(text, v) ? "" : "must be " + Shape;
      },
      "");
}

}  // namespace

int ReadImageCommandLine(int Argc, char** Argv, ImageRequest& Out) {
  CLI::App app;
  options::SetUpApp(app, "velt-image", "Packs firmware into the cards' image format, inspects and unpacks images.");
  app.require_subcommand(1);

  // These live until the end because the options write into them by reference. Line size and base
  // start with their defaults as text, so they convert the same way whether given or not; the
  // empty ones mean not given.
  std::string date, unixTime, lineSize = "128", base = "0", seed, format;
  CLI::App* pack = app.add_subcommand("pack", "Packs firmware (Intel HEX or raw binary) into an image");
  pack->footer(kPackHelp);
  pack->add_option("INPUT", Out.Input, "The firmware: Intel HEX or raw binary")->required()->type_name("FILE");
  pack->add_option("-o,--output", Out.Out, "The image to write")->required()->type_name("OUT");
  pack->add_option("--version", Out.Image.Version, "The header's version text, at most 10 characters")
      ->required()
      ->type_name("TEXT");
  CLI::Option* dateOpt = pack->add_option("--date", date, "Build day (midnight UTC)")
                             ->type_name("YYYY-MM-DD")
                             ->check(Check(cli::ParseDate, "a day that exists, as YYYY-MM-DD"));
  // Excluding --date makes giving both a usage error, so the order of the tests at the end never
  // has to pick between them.
  pack->add_option("--unix", unixTime, "Build time in Unix seconds")
      ->type_name("SECONDS")
      ->check(Check(cli::ParseSeconds, "a whole number of seconds"))
      ->excludes(dateOpt);
  // A transform rewrites the string: 0x80 becomes "128", which the decimal conversion below can
  // read.
  pack->add_option("--line-size", lineSize, "Data bytes per program line, 1 to 255 (default 128)")
      ->type_name("N")
      ->transform(options::NumberIn(1, 255, {.Hex = true}));
  pack->add_option("--base", base, "Load address of raw binary input (default 0)")
      ->type_name("ADDR")
      ->transform(options::NumberIn(0, 0xFFFFFF, {.Hex = true}));
  pack->add_option("--seed", seed, "Seed of the record keys, for a reproducible image")
      ->type_name("N")
      ->transform(options::NumberIn(0, UINT64_MAX, {.Hex = true}));
  pack->add_option("--format", format, "How to read INPUT: Intel HEX or raw binary")
      ->type_name("hex|bin")
      ->check(CLI::IsMember({"hex", "bin"}).description(""));

  CLI::App* inspect = app.add_subcommand("inspect", "Shows what an image holds and whether it is valid");
  inspect->add_option("FILE", Out.Input, "The image")->required()->type_name("FILE");

  CLI::App* unpack = app.add_subcommand("unpack", "Writes an image's payload as Intel HEX, as a card holds it");
  unpack->add_option("FILE", Out.Input, "The image")->required()->type_name("FILE");
  unpack->add_option("-o,--output", Out.Out, "The Intel HEX file to write")->required()->type_name("OUT.hex");

  if (const int rc = options::ParseCommandLine(app, Argc, Argv, kUsage); rc >= 0) return rc;
  // Exactly one subcommand is required above, so after a successful parse front() exists.
  Out.Command = app.get_subcommands().front()->get_name();
  if (Out.Command != "pack") return -1;
  // Checked above, and written in plain decimal by NumberIn.
  Out.Image.LineSize = ParseUnsigned(lineSize, 1, 255).value_or(128);
  Out.Base = static_cast<uint32_t>(ParseUnsigned(base, 0, 0xFFFFFF).value_or(0));
  // Assigned only when a number was read; otherwise the seed keeps the value it came with.
  if (const std::optional<uint64_t> n = ParseUnsigned(seed, 0, UINT64_MAX)) Out.Image.Seed = *n;
  // Without --format the request stays at Auto. The membership check leaves only hex and bin, so
  // what is not hex is bin.
  if (!format.empty()) Out.Format = format == "hex" ? InputFormat::Hex : InputFormat::Bin;
  if (!date.empty())
    cli::ParseDate(date, Out.Image.BuildTime);
  else if (!unixTime.empty())
    cli::ParseSeconds(unixTime, Out.Image.BuildTime);
  else
    Out.Image.BuildTime = std::time(nullptr);
  return -1;
}

}  // namespace velt::image
