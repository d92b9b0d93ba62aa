#pragma once
// How core code shows a plain operator message (an OK box in the window,
// a line on stderr in the command line tools, a recorder in tests).
#include <string>

namespace velt {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& Text) = 0;
};

}  // namespace velt
