/*
 * Words the operator's note about a slow adapter, with the remedy for the platform it is built
 * for.
 */
#include "serial/adapter_latency.h"

namespace velt {

std::string SlowAdapterNote(const std::string& Port, const std::optional<AdapterLatency>& Latency) {
  // An unknown timer gives no note, nor does one of exactly kSlowAdapterMs: 2 ms is silent, 3 ms
  // is reported.
  if (!Latency || Latency->Ms <= kSlowAdapterMs) return "";
  const std::string ms = std::to_string(Latency->Ms);
  const std::string cost = "the adapter on " + Port + " hands received bytes on every " + ms +
                           " ms (its latency timer), so each program line may wait up to " + ms +
                           " ms longer for its acknowledgement; ";
#ifdef _WIN32
  return cost + "set it to 1 ms in " + Latency->Control;
#else
  return cost + "lower it with: echo 1 | sudo tee " + Latency->Control;
#endif
}

}  // namespace velt
