#include "firmware/firmware.h"

#include <algorithm>
#include <cmath>

#include "firmware/header_layout.h"
#include "firmware/record_layout.h"
#include "tools/files.h"
#include "tools/numbers.h"
#include "tools/scrambler.h"

namespace velt {

// 25569 is the day number of 1970-01-01 counted from 1899-12-30, so 86400 seconds give 25570.0.
double UnixToDateTime(int64_t Seconds) {
  return static_cast<double>(Seconds) / 86400.0 + 25569.0;
}

CivilDate DateTimeToCivil(double DateTime) {
  // Days since 1970-01-01, then the proleptic Gregorian civil date.
  int64_t z = static_cast<int64_t>(std::floor(DateTime)) - 25569 + 719468;
  // Integer division truncates towards zero, so a negative z is shifted first to round down: -1
  // gives era -1, not 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, which puts the leap day last; January and February (mp 10 and 11)
  // therefore fall in the next civil year. For 25569.0, doe is 135080, yoe 369, doy 306 and mp 10,
  // which gives 1970-01-01.
  const int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const auto year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

namespace {

std::string Trimmed(const ByteString& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= 32) ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}


// Reads from the image like a stream: what is not there reads as nothing.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  // Bytes past the end leave out untouched, so callers zero their buffers first. pos never passes
  // the size, which keeps the subtraction from wrapping.
  size_t Take(uint8_t* out, size_t n) {
    const size_t got = std::min(n, bytes.size() - pos);
    std::copy_n(bytes.data() + pos, got, out);
    pos += got;
    return got;
  }
};

}  // namespace

std::optional<int64_t> BuildTimeSeconds(const std::string& DateText) {
  return ParseNumber(DateText, INT64_MIN, INT64_MAX, {.Plus = true});
}

ParsedImage ParseImage(std::span<const uint8_t> Image) {
  using V = ParsedImage::Verdict;
  ParsedImage out;
  Reader in{Image};

  uint8_t key[kKeySize] = {};
  uint8_t raw[kHeaderSize] = {};
  in.Take(key, kKeySize);
  in.Take(raw, kHeaderSize);
  const uint16_t headerKey = KeyFromBytes(key);
  ByteString header;
  DescrambleStr(ByteString(reinterpret_cast<char*>(raw), kHeaderSize), header, 1, headerKey);

  if (!HeaderChecksumHolds(header)) {
    out.Result = V::BadHeaderChecksum;
    out.Reason = Image.size() < kImageHeadSize ? "file too short for an image header"
                                               : "header checksum is wrong";
    return out;
  }

  out.Header.Version = Trimmed(HeaderFieldText(header, kHeaderVersion));
  out.Header.DateText = Trimmed(HeaderFieldText(header, kHeaderBuildTime));
  int64_t seconds = 0;
  if (const std::optional<int64_t> n = BuildTimeSeconds(out.Header.DateText)) {
    seconds = *n;
  } else {
    out.Result = V::BadBuildTime;
    out.Reason = "'" + out.Header.DateText + "' is not a valid integer value";
    return out;
  }
  const CivilDate date = DateTimeToCivil(UnixToDateTime(seconds));
  out.Header.Day = static_cast<uint16_t>(date.Day);
  out.Header.Month = static_cast<uint16_t>(date.Month);
  out.Header.Year = static_cast<uint16_t>(date.Year - 2000);

  out.Header.FormatVersion = Trimmed(HeaderFieldText(header, kHeaderFormatVersion));
  if (out.Header.FormatVersion != kFormatVersion) {
    out.Result = V::BadFormatVersion;
    out.Reason = "format version '" + out.Header.FormatVersion + "' is not " + kFormatVersion;
    return out;
  }

  for (size_t index = 0;; ++index) {
    const size_t start = in.pos;
    uint8_t seed[kKeySize] = {};
    // Only an end exactly between two records finishes the list. A single leftover byte counts as
    // a key, and the missing head then makes the record cut short.
    if (in.Take(seed, kKeySize) == 0) break;
    TLDane rec;
    rec.Seed = KeyFromBytes(seed);
    uint8_t head[3] = {0, 0, 0};
    const size_t gotHead = in.Take(head, 3);
    ByteString plainHead;
    DescrambleStr(ByteString(reinterpret_cast<char*>(head), 3), plainHead, 1, rec.Seed);
    // The third head byte gives the length and has to be descrambled before the rest can be read.
    // With 16, the body is 20 bytes and Data 23.
    const size_t n = static_cast<uint8_t>(plainHead[2]);
    std::vector<uint8_t> body(n + 4);
    const size_t gotBody = in.Take(body.data(), body.size());
    rec.Data.assign(reinterpret_cast<char*>(head), gotHead);
    rec.Data.append(reinterpret_cast<char*>(body.data()), gotBody);

    std::string why;
    PlainRecord plain;
    if (gotHead < 3 || gotBody < body.size()) {
      why = "cut short by the end of the file";
    } else {
      // Decoding serves only as a check: plain is dropped, and rec.Data stays scrambled because
      // progLn sends it as it is.
      DecodeRecord(DescrambleRecord(rec.Data, rec.Seed), plain, why);
    }
    if (!why.empty()) {
      out.Result = V::BadRecord;
      out.Reason = "record " + std::to_string(index + 1) + " at offset " + std::to_string(start) +
                   ": " + why;
      return out;
    }
    out.Records.push_back(std::move(rec));
  }
  out.Result = V::Valid;
  return out;
}

// Holds a reference and a view, not copies: the sink and the built-in bytes must outlive this
// object.
TFirmWare::TFirmWare(MessageSink& Messages, std::span<const uint8_t> BuiltIn)
    : messages_(Messages), builtIn_(BuiltIn) {}

namespace {

// Reads the whole file unless it holds more than Limit bytes (then false).
// A file that cannot be opened or read reads as what could be read: short
// reads are not reported.
bool ReadAtMost(const std::string& name, size_t Limit, std::vector<uint8_t>& out) {
  std::string why;
  return ReadFileAtMost(name, Limit, out, why) != ReadResult::TooLarge;
}

}  // namespace

bool TFirmWare::LoadImage(const std::string& FileName) {
  std::vector<uint8_t> image;
  image_.reset();
  refusal_.clear();
  Header.Source = 0;
  if (IsRegularFile(FileName)) {
    Header.FileName = FileName.substr(0, 255);
    if (!ReadAtMost(FileName, kMaxImageFileSize, image)) {
      refusal_ = "larger than " + std::to_string(kMaxImageFileSize >> 20) + " MiB: no image is";
      messages_.ShowMessage(kInvalidImageMessage);
      return false;
    }
  } else {
    if (builtIn_.empty()) throw std::runtime_error("Resource RC_DANE not found");
    image.assign(builtIn_.begin(), builtIn_.end());
    Header.Source = 1;
    Header.FileName.clear();
  }

  ParsedImage parsed = ParseImage(image);
  using V = ParsedImage::Verdict;
  if (parsed.Result != V::BadHeaderChecksum) {
    Header.Version = parsed.Header.Version;
    Header.DateText = parsed.Header.DateText;
    Header.Day = parsed.Header.Day;
    Header.Month = parsed.Header.Month;
    Header.Year = parsed.Header.Year;
    Header.FormatVersion = parsed.Header.FormatVersion;
  }
  refusal_ = parsed.Reason;
  switch (parsed.Result) {
    case V::Valid:
      image_ = std::make_shared<const FirmwareImage>(FirmwareImage{Header, std::move(parsed.Records)});
      return true;
    case V::BadBuildTime:
      throw ImageConversionError(parsed.Reason);
    case V::BadFormatVersion:
      return false;
    case V::BadHeaderChecksum:
    case V::BadRecord:
      messages_.ShowMessage(kInvalidImageMessage);
      return false;
  }
  return false;
}

}  // namespace velt
