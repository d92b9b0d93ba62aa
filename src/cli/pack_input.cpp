/*
 * Loads the named file whole and then settles its format from the request, the name and the first
 * byte, in that order. Hex content goes through ReadHex and raw bytes are added at Base; both ways
 * meet at the check for an empty payload. Failures travel as text, an empty string meaning
 * success.
 */
#include "cli/pack_input.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "cli/image_files.h"
#include "firmware/intel_hex.h"

namespace velt::image {

namespace {

constexpr size_t kMaxInputSize = size_t{128} << 20;  // far beyond 16 MiB of data as Intel HEX

// Empty when the bytes read as Intel HEX into Out; otherwise why not.
std::string ReadHex(const std::vector<uint8_t>& Raw, Payload& Out) {
  std::istringstream in(std::string(Raw.begin(), Raw.end()));
  HexError err;
  if (ReadIntelHex(in, Out, err)) return "";
  // Drops whatever was parsed before the error, so that the fallback to raw bytes starts from an
  // empty payload.
  Out = Payload();
  return err.Line ? "line " + std::to_string(err.Line) + ": " + err.What : err.What;
}

}  // namespace

bool NamedAsHex(const std::string& Path) {
  const size_t dot = Path.rfind('.');
  // A slash after the last dot means that the dot belongs to a directory: "fw.hex/app" has no
  // extension.
  if (dot == std::string::npos || Path.find('/', dot) != std::string::npos) return false;
  std::string ext = Path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "hex" || ext == "ihex" || ext == "ihx";
}

std::string ReadPackInput(const std::string& Path, InputFormat Format, uint32_t Base, PackInput& Out) {
  std::vector<uint8_t> raw;
  if (std::string why = ReadWholeFile(Path, raw, kMaxInputSize); !why.empty()) return why;
  if (Format == InputFormat::Auto && NamedAsHex(Path)) Format = InputFormat::Hex;
  if (Format == InputFormat::Hex) {
    if (std::string why = ReadHex(raw, Out.Data); !why.empty()) return why;
  } else if (Format == InputFormat::Auto && !raw.empty() && raw[0] == ':') {
    const std::string why = ReadHex(raw, Out.Data);
    Out.Note = why.empty() ? "its content is Intel HEX and is read as such (--format bin takes it as raw bytes)"
                           : "begins with ':' but is not Intel HEX (" + why +
                                 "); packed as raw bytes (--format hex to read it as Intel HEX)";
    if (!why.empty()) Format = InputFormat::Bin;
  } else {
    Format = InputFormat::Bin;
  }
  if (Format == InputFormat::Bin) {
    // The sum is one past the last byte, so 256 bytes at 0xFFFF00 reach exactly 0x1000000 and fit;
    // 257 do not.
    if (Base + raw.size() > 0x1000000) return "does not fit the 24-bit address range from --base";
    Out.Data.Add(Base, raw.data(), raw.size());
  }
  if (Out.Data.Size() == 0) return "holds no data";
  return "";
}

}  // namespace velt::image
