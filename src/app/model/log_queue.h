#pragma once
// The diagnostic log's lines on their way to the log window: appended from
// any thread, taken by the UI thread, always in the order of the appends.
#include <mutex>
#include <string>
#include <vector>

namespace velt {

class LogQueue {
 public:
  // Appends a line; true when it is the first one waiting, that is, when a
  // delivery has to be arranged (one is arranged already otherwise).
  bool Append(std::string Line);
  // Takes every waiting line, oldest first.
  std::vector<std::string> Take();

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace velt
