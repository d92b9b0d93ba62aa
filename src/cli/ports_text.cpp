/*
 * Builds the port list as one string, leaving out the indented lines that would have nothing to
 * show.
 */
#include "cli/ports_text.h"

namespace velt::flash {

std::string PortsText(const std::vector<PortInfo>& Ports) {
  std::string out;
  for (const PortInfo& p : Ports) {
    out += p.Path + (p.Description.empty() ? "" : "  " + p.Description) + "\n";
    std::string adapter = p.Serial.empty() ? "" : "serial " + p.Serial;
    // The comma is added when a serial number came first; a driver alone starts the line.
    if (!p.Driver.empty()) adapter += (adapter.empty() ? "" : ", ") + ("driver " + p.Driver);
    if (!adapter.empty()) out += "    " + adapter + "\n";
    if (!p.ById.empty()) out += "    " + p.ById + "\n";
  }
  return out;
}

}  // namespace velt::flash
