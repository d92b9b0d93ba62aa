/*
 * Renders a BusReport as indented JSON, built by hand in one string stream. Bus-wide counters and
 * faults come first, then one object per card with its state, written flash ranges, command counts
 * and faults. Texts pass through JsonText, so a quote or control byte in them cannot break the
 * syntax.
 */
#include <cstdio>
#include <sstream>

#include "sim/bus.h"
#include "tools/json_text.h"

namespace velt::sim {

namespace {
// JSON has no hexadecimal numbers, so the value becomes a quoted string of at least six digits:
// 0x1F gives "0x00001F". A full 32-bit value takes 13 bytes with its terminator, which fits buf.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\"0x%06X\"", v);
  return buf;
}
}  // namespace

std::string BusReport::Json() const {
  std::ostringstream o;
  o << "{\n  \"slave\": " << JsonText(Slave) << ",\n  \"cable_pulled\": " << (CablePulled ? "true" : "false")
    << ",\n  \"noise_frames\": " << NoiseFrames << ",\n  \"frames_joined_in_delivery\": " << FramesJoinedInDelivery
    << ",\n  \"frame_end_late_us\": " << FrameEndLateUs
    << ",\n  \"delivery_late_us\": " << DeliveryLateUs  << ",\n  \"stalls\": " << Stalls
    << ",\n  \"longest_stall_ms\": " << LongestStallMs << ",\n  \"slow_cycles\": " << SlowCycles
    << ",\n  \"longest_cycle_ms\": " << LongestCycleMs << ",\n  \"faults\": [";
  // The separator goes before each item but the first, so an empty list stays [] and no comma
  // trails.
  for (size_t i = 0; i < Faults.size(); ++i) o << (i ? ", " : "") << JsonText(Faults[i]);
  o << "],\n  \"cards\": [";
  for (size_t i = 0; i < Cards.size(); ++i) {
    const CardReport& c = Cards[i];
    size_t bytes = 0;
    for (const auto& s : c.FlashSegments) bytes += s.Bytes.size();
    o << (i ? "," : "") << "\n    {\"address\": " << c.Config.Address << ", \"type\": " << JsonText(c.Config.Type)
      << ", \"state\": " << JsonText(c.InBoot ? "boot" : "application") << ", \"version\": " << JsonText(c.Version)
      << ", \"date\": " << JsonText(c.Date) << ", \"events\": " << JsonText(c.Events ? std::string(1, c.Events) : "")
      << ", \"lines_written\": " << c.LinesWritten << ",\n     \"flash\": {\"bytes\": " << bytes
      << ", \"ranges\": [";
    for (size_t k = 0; k < c.FlashSegments.size(); ++k) {
      const Segment& s = c.FlashSegments[k];
      char crc[16];
      // The checksum covers this range alone, not the gaps between ranges.
      std::snprintf(crc, sizeof crc, "\"%08X\"", Crc32(s.Bytes.data(), s.Bytes.size()));
      o << (k ? ", " : "") << "{\"start\": " << Hex(s.Address) << ", \"length\": " << s.Bytes.size()
        << ", \"crc32\": " << crc << "}";
    }
    o << "]},\n     \"commands\": {";
    // Commands is walked without an index; k only tells the first entry from the rest.
    size_t k = 0;
    for (const auto& [name, count] : c.Commands) o << (k++ ? ", " : "") << JsonText(name) << ": " << count;
    o << "},\n     \"faults\": [";
    for (size_t f = 0; f < c.Faults.size(); ++f) o << (f ? ", " : "") << JsonText(c.Faults[f]);
    o << "]}";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

}  // namespace velt::sim
