// velt-image: packs firmware into the card image format, inspects and
// unpacks images.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/image_info.h"
#include "firmware/image_writer.h"
#include "firmware/intel_hex.h"
#include "cli/image_files.h"
#include "cli/image_summary.h"
#include "cli/pack_input.h"
#include "tools/files.h"

namespace {

using namespace velt;
using namespace velt::image;

constexpr int kExitBad = 2;
constexpr size_t kShownOverlaps = 20;

const char* kUsage =
    "usage:\n"
    "  velt-image pack INPUT -o OUT --version TEXT [--date YYYY-MM-DD | --unix SECONDS]\n"
    "                  [--line-size N] [--base ADDR] [--seed N] [--format hex|bin]\n"
    "      INPUT ending in .hex, .ihex or .ihx (any case) is Intel HEX, and so is\n"
    "      content that begins with ':' and reads as Intel HEX; anything else is raw\n"
    "      binary loaded at --base (default 0). --format decides alone when given.\n"
    "      Without --date or --unix the build time is now.\n"
    "  velt-image inspect FILE\n"
    "  velt-image unpack FILE -o OUT.hex\n";

struct UsageError {
  std::string what;
};

int Fail(const std::string& file, const std::string& what) {
  std::cerr << "velt-image: " << file << ": " << what << "\n";
  return kExitBad;
}

// Decimal, or hexadecimal after 0x: a leading zero does not make it octal.
bool ParseNumber(const std::string& text, uint64_t& value) {
  int base = 10;
  size_t at = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, base);
  return first != last && ec == std::errc() && ptr == last;
}

bool ParseSeconds(const std::string& text, int64_t& value) {
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value);
  return !text.empty() && ec == std::errc() && ptr == last;
}

// YYYY-MM-DD naming a day that exists; midnight UTC.
bool ParseDate(const std::string& text, int64_t& seconds) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  using namespace std::chrono;
  const year_month_day day{year(std::stoi(text.substr(0, 4))), month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                           std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
  if (!day.ok()) return false;
  seconds = sys_days(day).time_since_epoch() / std::chrono::seconds(1);
  return true;
}

// The header's date field holds up to 15 digits, far past the years a
// year_month_day can hold: beyond them the date is the loader's own
// conversion, as the card table shows it.
std::string IsoDate(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds(seconds)};
  const sys_days days = floor<std::chrono::days>(t);
  const hh_mm_ss clock{t - days};
  int y = 0;
  unsigned m = 0, d = 0;
  if (days >= sys_days(year::min() / January / 1) && days <= sys_days(year::max() / December / 31)) {
    const year_month_day ymd{days};
    y = static_cast<int>(ymd.year());
    m = static_cast<unsigned>(ymd.month());
    d = static_cast<unsigned>(ymd.day());
  } else {
    const CivilDate c = DateTimeToCivil(UnixToDateTime(seconds));
    y = c.Year;
    m = c.Month;
    d = c.Day;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02u-%02uT%02d:%02d:%02dZ", y, m, d, static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return buf;
}

// Takes "--name value" options off args; returns the positional arguments.
std::vector<std::string> SplitOptions(const std::vector<std::string>& args,
                                      std::vector<std::pair<std::string, std::string>>& opts) {
  std::vector<std::string> pos;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-') {
      if (i + 1 >= args.size()) throw UsageError{"option " + a + " needs a value"};
      opts.emplace_back(a, args[++i]);
    } else {
      pos.push_back(a);
    }
  }
  return pos;
}

int Pack(const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> opts;
  const auto pos = SplitOptions(args, opts);
  if (pos.size() != 1) throw UsageError{"pack takes one INPUT"};
  std::string out, dateText, unixText;
  ImageOptions o;
  uint64_t base = 0;
  bool haveVersion = false;
  InputFormat format = InputFormat::Auto;
  for (const auto& [k, v] : opts) {
    uint64_t n = 0;
    if (k == "-o") {
      out = v;
    } else if (k == "--version") {
      o.Version = v;
      haveVersion = true;
    } else if (k == "--date") {
      dateText = v;
    } else if (k == "--unix") {
      unixText = v;
    } else if (k == "--line-size") {
      if (!ParseNumber(v, n) || n < 1 || n > 255) throw UsageError{"--line-size must be 1 to 255"};
      o.LineSize = n;
    } else if (k == "--base") {
      if (!ParseNumber(v, n) || n > 0xFFFFFF) throw UsageError{"--base must be a 24-bit address"};
      base = n;
    } else if (k == "--format") {
      if (v != "hex" && v != "bin") throw UsageError{"--format is hex or bin"};
      format = v == "hex" ? InputFormat::Hex : InputFormat::Bin;
    } else if (k == "--seed") {
      if (!ParseNumber(v, n)) throw UsageError{"--seed must be a number"};
      o.Seed = n;
    } else {
      throw UsageError{"unknown option " + k};
    }
  }
  if (out.empty()) throw UsageError{"pack needs -o OUT"};
  if (!haveVersion) throw UsageError{"pack needs --version TEXT"};
  if (!dateText.empty() && !unixText.empty()) throw UsageError{"give --date or --unix, not both"};
  if (!dateText.empty()) {
    if (!ParseDate(dateText, o.BuildTime)) throw UsageError{"--date must be a day that exists, as YYYY-MM-DD"};
  } else if (!unixText.empty()) {
    if (!ParseSeconds(unixText, o.BuildTime)) throw UsageError{"--unix must be a whole number of seconds"};
  } else {
    o.BuildTime = std::time(nullptr);
  }

  const std::string& input = pos[0];
  PackInput in;
  if (std::string why = ReadPackInput(input, format, static_cast<uint32_t>(base), in); !why.empty())
    return Fail(input, why);
  if (!in.Note.empty()) std::cerr << "velt-image: " << input << ": " << in.Note << "\n";

  ByteString image;
  std::string why;
  if (!BuildImage(in.Data, o, image, why)) return Fail(input, why);
  if (!WriteFileAtomically(out, image, why)) return Fail(out, why);
  const ImageInfo info = ReadImageInfo({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
  std::cout << PackSummary(out, info) << "\n";
  if (const auto identity = FindIdentity(info.Data)) {
    if (std::string warning = VersionMismatch(o.Version, *identity); !warning.empty())
      std::cerr << "velt-image: warning: " << warning << "\n";
  }
  return 0;
}

// Reading failures leave their reason in info's verdict.
int LoadInfo(const std::string& file, ImageInfo& info) {
  std::vector<uint8_t> bytes;
  if (std::string why = ReadWholeFile(file, bytes, kMaxImageFileSize); !why.empty()) {
    info.Parsed.Reason = why;
    return Fail(file, why);
  }
  info = ReadImageInfo(bytes);
  if (!info.Ok()) return Fail(file, "not a valid image: " + info.Parsed.Reason);
  return 0;
}

int Inspect(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError{"inspect takes one FILE"};
  ImageInfo info;
  const auto& h = info.Parsed.Header;
  const int rc = LoadInfo(args[0], info);
  std::cout << "file:            " << args[0] << "\n";
  if (info.Parsed.Result != ParsedImage::Verdict::BadHeaderChecksum) {
    std::cout << "version:         " << h.Version << "\n";
    int64_t seconds = 0;
    try {
      seconds = std::stoll(h.DateText);
      std::cout << "build date:      " << IsoDate(seconds) << "\n";
    } catch (...) {
      std::cout << "build date:      (not a number: '" << h.DateText << "')\n";
    }
    std::cout << "format version:  " << h.FormatVersion << "\n";
  }
  if (rc != 0) {
    std::cout << "verdict:         invalid: " << info.Parsed.Reason << "\n";
    return rc;
  }
  std::cout << "records:         " << info.Parsed.Records.size() << "\n";
  std::cout << "payload bytes:   " << info.Data.Size() << "\n";
  const auto identity = FindIdentity(info.Data);
  if (identity)
    std::cout << "card reports:    version " << identity->VersionText() << ", date " << identity->Date
              << " (identity block at " << Hex6(kIdentityAddress) << ")\n";
  else
    std::cout << "card reports:    not known (no identity block at " << Hex6(kIdentityAddress) << ")\n";
  for (const Segment& s : info.Data.Segments())
    std::cout << "address range:   " << Hex6(s.Address) << " .. " << Hex6(s.End() - 1) << " ("
              << s.Bytes.size() << " bytes)\n";
  for (size_t i = 0; i < info.Overlaps.size() && i < kShownOverlaps; ++i) {
    const Overlap& o = info.Overlaps[i];
    std::cout << "overlap:         " << Hex6(o.Addresses.Address) << " .. " << Hex6(o.Addresses.End - 1)
              << " (" << o.Addresses.End - o.Addresses.Address << " bytes) written again by record "
              << o.FirstRecord;
    if (o.LastRecord != o.FirstRecord) std::cout << " to " << o.LastRecord;
    std::cout << "\n";
  }
  if (info.Overlaps.size() > kShownOverlaps)
    std::cout << "overlap:         and " << info.Overlaps.size() - kShownOverlaps << " more ranges\n";
  if (!info.Warning.empty()) std::cout << "warning:         " << info.Warning << "\n";
  if (identity) {
    if (std::string warning = VersionMismatch(h.Version, *identity); !warning.empty())
      std::cout << "warning:         " << warning << "\n";
  }
  std::cout << "verdict:         valid (header and every record check)\n";
  return 0;
}

int Unpack(const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> opts;
  const auto pos = SplitOptions(args, opts);
  std::string out;
  for (const auto& [k, v] : opts) {
    if (k != "-o") throw UsageError{"unknown option " + k};
    out = v;
  }
  if (pos.size() != 1 || out.empty()) throw UsageError{"unpack takes FILE -o OUT.hex"};
  ImageInfo info;
  if (int rc = LoadInfo(pos[0], info)) return rc;
  std::ostringstream hex;
  WriteIntelHex(hex, info.Data);
  std::string why;
  if (!WriteFileAtomically(out, hex.str(), why)) return Fail(out, why);
  if (!info.Overlaps.empty())
    std::cerr << "velt-image: " << pos[0] << ": records overlap in " << info.Overlaps.size()
              << (info.Overlaps.size() == 1 ? " range" : " ranges") << " (" << info.OverlapBytes()
              << " bytes); " << out << " holds what a card holds after the update: a later record's bytes"
              << " replace an earlier one's\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? std::cerr : std::cout) << kUsage;
    return args.empty() ? kExitBad : 0;
  }
  const std::string cmd = args[0];
  args.erase(args.begin());
  try {
    if (cmd == "pack") return Pack(args);
    if (cmd == "inspect") return Inspect(args);
    if (cmd == "unpack") return Unpack(args);
    throw UsageError{"unknown command " + cmd};
  } catch (const UsageError& e) {
    std::cerr << "velt-image: " << e.what << "\n" << kUsage;
    return kExitBad;
  }
}
