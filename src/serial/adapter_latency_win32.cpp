// Windows keeps an adapter's latency timer in its driver's settings, which
// are not read here.
#include "serial/adapter_latency.h"

namespace velt {

std::optional<AdapterLatency> ReadAdapterLatency(const std::string&, const std::string&, const std::string&) {
  return std::nullopt;
}

}  // namespace velt
