#pragma once
// The firmware image: a 2-byte header key (low byte first), a 58-byte header
// scrambled with it (see header_layout.h), then program-line records (see
// record_layout.h), each kept exactly as stored for sending.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "firmware/header_layout.h"
#include "firmware/message_sink.h"
#include "tools/bytes.h"

namespace velt {

inline constexpr const char* kInvalidImageMessage = "Selected file is not valid";
// A card's address space is 16 MiB; no image file is larger than twice that.
inline constexpr size_t kMaxImageFileSize = size_t{32} << 20;

struct TFirmHeader {
  std::string Version;        // at most 10 characters
  std::string DateText;       // at most 20: build time, Unix seconds as text
  std::string FormatVersion;  // at most 2
  uint8_t Source = 0;         // 0 = from a file, 1 = built in
  std::string FileName;       // at most 255
  uint16_t Day = 0;
  uint16_t Month = 0;
  uint16_t Year = 0;  // year - 2000, modulo 65536
};

// One program line, still scrambled with Seed, as the card receives it.
struct TLDane {
  uint16_t Seed = 0;
  ByteString Data;
};

// A loaded image: its header and its program lines in image order, fixed
// once loaded. Shared read-only by whoever sends it (an update holds it while
// it runs).
struct FirmwareImage {
  TFirmHeader Header;
  std::vector<TLDane> Records;
};

// Days since 1899-12-30, the time of day as the fraction; no time zone.
double UnixToDateTime(int64_t Seconds);

struct CivilDate {
  int Year;
  unsigned Month;
  unsigned Day;
};
CivilDate DateTimeToCivil(double DateTime);

// Raised when the build-time text of a header is not a whole number.
class ImageConversionError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The result of reading an image's bytes, shared by the loader and the tools.
struct ParsedImage {
  enum class Verdict {
    Valid,
    BadHeaderChecksum,  // also a short file: missing header bytes read as 0
    BadBuildTime,       // build-time text is not a whole number
    BadFormatVersion,
    BadRecord,          // a record cut short or with a wrong checksum
  };
  Verdict Result = Verdict::BadHeaderChecksum;
  std::string Reason;
  TFirmHeader Header;  // Source and FileName are left to the caller
  std::vector<TLDane> Records;
};

ParsedImage ParseImage(std::span<const uint8_t> Image);

// The build time a header's DateText gives, in Unix seconds: a whole number
// in decimal (tools/numbers.h), a '+' or '-' allowed in front; nothing when
// the text is none.
std::optional<int64_t> BuildTimeSeconds(const std::string& DateText);

class TFirmWare {
 public:
  // BuiltIn is the image the program carries; it is used when FileName is
  // empty or names no existing file.
  TFirmWare(MessageSink& Messages, std::span<const uint8_t> BuiltIn);

  // True for a valid image; then Header and Image() hold it. A bad header or
  // record, or a file larger than kMaxImageFileSize (refused before it is
  // read), shows "Selected file is not valid"; a wrong format version gives
  // False quietly. A build time that is not a number throws
  // ImageConversionError; a missing built-in image throws std::runtime_error.
  bool LoadImage(const std::string& FileName);

  void GetHeader(TFirmHeader& Out) const { Out = Header; }
  // The image LoadImage read; none before it, or when it gave False.
  std::shared_ptr<const FirmwareImage> Image() const { return image_; }
  // Why the last LoadImage gave False or threw ("format version '10' is
  // not 09", ...), said before its message is shown; empty after a load.
  const std::string& Refusal() const { return refusal_; }

  TFirmHeader Header;

 private:
  std::shared_ptr<const FirmwareImage> image_;
  std::string refusal_;
  MessageSink& messages_;
  std::span<const uint8_t> builtIn_;
};

}  // namespace velt
