/*
 * Converts between Intel HEX text and a Payload. Reading takes one line at a time: DecodeHexLine
 * checks its form and checksum, then ReadIntelHex acts on the record type, with the latest address
 * record setting the base for the data after it. Reading stops at the first error, and data from
 * earlier lines stays in the caller's Payload. Writing walks the segments in address order and
 * lets EmitLine format each record with its checksum.
 */
#include "firmware/intel_hex.h"

#include <cstdio>
#include <vector>

namespace velt {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for any other character, which DecodeHexLine
// turns into an error.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool DecodeHexLine(const std::string& text, std::vector<uint8_t>& bytes, std::string& why) {
  if (text.empty() || text[0] != ':') {
    why = "line does not start with ':'";
    return false;
  }
  // The shortest record is ':' and five bytes (count, two offset bytes, type, checksum), hence 11
  // characters. The even digit count also keeps text[i + 1] in range below.
  if ((text.size() - 1) % 2 != 0 || text.size() < 11) {
    why = "line has a wrong length";
    return false;
  }
  bytes.clear();
  for (size_t i = 1; i < text.size(); i += 2) {
    const int hi = Nibble(text[i]), lo = Nibble(text[i + 1]);
    if (hi < 0 || lo < 0) {
      why = "line holds a character that is not a hex digit";
      return false;
    }
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  // The count byte covers the data only; the other five bytes are the fixed part of the record.
  if (bytes.size() != size_t{bytes[0]} + 5) {
    why = "byte count does not match the line's length";
    return false;
  }
  // The checksum byte brings the sum of the whole line to 0 modulo 256: ":00000001FF" adds up to
  // 0x01 + 0xFF = 0x100.
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) {
    why = "checksum is wrong";
    return false;
  }
  return true;
}

}  // namespace

bool ReadIntelHex(std::istream& In, Payload& Out, HexError& Error) {
  std::string line;
  uint32_t base = 0;
  bool ended = false;
  std::vector<uint8_t> b;
  for (int n = 1; std::getline(In, line); ++n) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    // Blank lines are skipped before this test, so they may follow the end-of-file record.
    if (ended) {
      Error = {n, "data after the end-of-file record"};
      return false;
    }
    std::string why;
    if (!DecodeHexLine(line, b, why)) {
      Error = {n, why};
      return false;
    }
    const uint8_t count = b[0];
    const uint32_t offset = (uint32_t{b[1]} << 8) | b[2];
    const uint8_t type = b[3];
    const uint8_t* data = b.data() + 4;
    switch (type) {
      case 0x00: {
        // The sum is made in 64 bits because a base of 0xFFFF0000 plus offset and count can pass
        // 32 bits and would wrap to a low address.
        const uint64_t addr = uint64_t{base} + offset;
        if (addr + count > 0x1000000) {
          Error = {n, "data beyond the 24-bit address range of the cards"};
          return false;
        }
        if (!Out.Add(static_cast<uint32_t>(addr), data, count)) {
          Error = {n, "data overlaps data given earlier"};
          return false;
        }
        break;
      }
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x04:
        if (count != 2) {
          Error = {n, "address record must hold 2 bytes"};
          return false;
        }
        // The value 0x1234 gives base 0x12340 as a segment (type 02) and 0x12340000 as the upper
        // half of a linear address (type 04). The base holds until the next address record.
        base = (uint32_t{data[0]} << 8 | data[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05:
        break;
      default:
        Error = {n, "unknown record type " + std::to_string(type)};
        return false;
    }
  }
  if (!ended) {
    Error = {0, "no end-of-file record"};
    return false;
  }
  return true;
}

namespace {
void EmitLine(std::ostream& out, uint8_t type, uint16_t offset, const uint8_t* data, size_t n) {
  // The sum starts with the four head bytes, the offset counted as two of them; its two's
  // complement is written last, so the line sums to 0.
  uint8_t sum = static_cast<uint8_t>(n + (offset >> 8) + (offset & 0xFF) + type);
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(n), offset, type);
  out << buf;
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", data[i]);
    out << buf;
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  std::snprintf(buf, sizeof buf, "%02X\n", static_cast<uint8_t>(-sum));
  out << buf;
}
}  // namespace

void WriteIntelHex(std::ostream& Out, const Payload& In) {
  uint32_t upper = 0;
  for (const Segment& s : In.Segments()) {
    size_t i = 0;
    while (i < s.Bytes.size()) {
      const uint32_t addr = s.Address + static_cast<uint32_t>(i);
      // Readers start with base 0, as upper does, so an address record is needed only when the
      // upper 16 bits change. Data below 0x10000 gets none.
      if ((addr >> 16) != upper) {
        upper = addr >> 16;
        const uint8_t ext[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        EmitLine(Out, 0x04, 0, ext, 2);
      }
      size_t n = std::min<size_t>(16, s.Bytes.size() - i);
      // A line must not cross a 64 KiB boundary, since its offset has only 16 bits: at 0x00FFF8 it
      // takes 8 bytes, and the next line follows a new address record.
      n = std::min<size_t>(n, 0x10000 - (addr & 0xFFFF));
      EmitLine(Out, 0x00, static_cast<uint16_t>(addr & 0xFFFF), s.Bytes.data() + i, n);
      i += n;
    }
  }
  EmitLine(Out, 0x01, 0, nullptr, 0);
}

}  // namespace velt
