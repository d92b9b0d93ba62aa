// velt-image: packs firmware into the card image format, inspects and
// unpacks images.
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/build_dates.h"
#include "cli/image_command_line.h"
#include "cli/image_files.h"
#include "cli/image_summary.h"
#include "cli/pack_input.h"
#include "firmware/firmware.h"
#include "firmware/image_info.h"
#include "firmware/image_writer.h"
#include "firmware/intel_hex.h"
#include "tools/files.h"

namespace {

using namespace velt;
using namespace velt::image;

constexpr int kExitBad = 2;
// Inspect lists this many overlaps and gives the rest as a count.
constexpr size_t kShownOverlaps = 20;

// Returns the exit code after reporting, so that callers can say what failed and leave in one
// statement.
int Fail(const std::string& file, const std::string& what) {
  std::cerr << "velt-image: " << file << ": " << what << "\n";
  return kExitBad;
}

// Reads the input, builds the image in memory and then writes the file, stopping at the first step
// that fails, so a failed build leaves r.Out untouched. The summary is read back from the finished
// bytes and not from the request, so it tells what the image holds.
int Pack(const ImageRequest& r) {
  const std::string& input = r.Input;
  PackInput in;
  if (std::string why = ReadPackInput(input, r.Format, r.Base, in); !why.empty())
    return Fail(input, why);
  if (!in.Note.empty()) std::cerr << "velt-image: " << input << ": " << in.Note << "\n";

  ByteString image;
  std::string why;
  if (!BuildImage(in.Data, r.Image, image, why)) return Fail(input, why);
  if (!WriteFileAtomically(r.Out, image, why)) return Fail(r.Out, why);
  const ImageInfo info = ReadImageInfo({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
  std::cout << PackSummary(r.Out, info) << "\n";
  if (const auto identity = FindIdentity(info.Data)) {
    // A mismatch is no failure: the image is already written, and the exit code stays 0.
    if (std::string warning = VersionMismatch(r.Image.Version, *identity); !warning.empty())
      std::cerr << "velt-image: warning: " << warning << "\n";
  }
  return 0;
}

// Reading failures leave their reason in info's verdict.
int LoadInfo(const std::string& file, ImageInfo& info) {
  std::vector<uint8_t> bytes;
  if (std::string why = ReadWholeFile(file, bytes, kMaxImageFileSize); !why.empty()) {
    // Inspect prints its verdict from this field even after a failure, so the reason goes there as
    // well as to standard error.
    info.Parsed.Reason = why;
    return Fail(file, why);
  }
  info = ReadImageInfo(bytes);
  if (!info.Ok()) return Fail(file, "not a valid image: " + info.Parsed.Reason);
  return 0;
}

// Prints what can be told of an image even when it is invalid: the header unless its checksum was
// bad, then the verdict, ending with LoadInfo's exit code. A valid one goes on to records, address
// ranges, overlaps and warnings, none of which change the exit code of 0.
int Inspect(const std::string& file) {
  ImageInfo info;
  // The reference can be taken before the load because LoadInfo assigns into info, which stays
  // where it is.
  const auto& h = info.Parsed.Header;
  const int rc = LoadInfo(file, info);
  std::cout << "file:            " << file << "\n";
  if (info.Parsed.Result != ParsedImage::Verdict::BadHeaderChecksum) {
    std::cout << "version:         " << h.Version << "\n";
    if (const std::optional<int64_t> seconds = BuildTimeSeconds(h.DateText))
      std::cout << "build date:      " << cli::IsoDate(*seconds) << "\n";
    else
      std::cout << "build date:      (not a number: '" << h.DateText << "')\n";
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
  // End is one past the last byte, so 256 bytes at 0x1000 are shown as ending at 0x10FF.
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
  // With 23 overlaps the loop shows 20 and this line says "and 3 more ranges".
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

// Writes the payload of a valid image as Intel HEX. The text is completed in memory before the
// file is written, and overlapping records are mentioned on standard error without failing the
// command.
int Unpack(const std::string& file, const std::string& out) {
  ImageInfo info;
  if (int rc = LoadInfo(file, info)) return rc;
  std::ostringstream hex;
  WriteIntelHex(hex, info.Data);
  std::string why;
  if (!WriteFileAtomically(out, hex.str(), why)) return Fail(out, why);
  if (!info.Overlaps.empty())
    std::cerr << "velt-image: " << file << ": records overlap in " << info.Overlaps.size()
              << (info.Overlaps.size() == 1 ? " range" : " ranges") << " (" << info.OverlapBytes()
              << " bytes); " << out << " holds what a card holds after the update: a later record's bytes"
              << " replace an earlier one's\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ImageRequest r;
  if (const int rc = ReadImageCommandLine(argc, argv, r); rc >= 0) return rc;
  if (r.Command == "pack") return Pack(r);
  if (r.Command == "inspect") return Inspect(r.Input);
  // A command that is neither pack nor inspect is taken as unpack, so a new command needs its own
  // line above this one.
  return Unpack(r.Input, r.Out);
}
