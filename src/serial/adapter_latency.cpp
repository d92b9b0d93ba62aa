#include "serial/adapter_latency.h"

namespace velt {

std::string SlowAdapterNote(const std::string& Port, const std::optional<AdapterLatency>& Latency) {
  if (!Latency || Latency->Ms <= kSlowAdapterMs) return "";
  const std::string ms = std::to_string(Latency->Ms);
  return "the adapter on " + Port + " hands received bytes on every " + ms +
         " ms (its latency timer), so each program line may wait up to " + ms +
         " ms longer for its acknowledgement; lower it with: echo 1 | sudo tee " + Latency->Control;
}

}  // namespace velt
