#pragma once
// The window's message boxes: plain ones titled "FlashVelt1PE" with OK, and
// the Yes/No questions titled "Warning" (No the default). Tests put their
// own in place to answer them.
#include "app/win32/win32_api.h"

#include <string>

namespace velt {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void Message(HWND Owner, const std::string& Text);
  // True for Yes.
  virtual bool Question(HWND Owner, const std::string& Text);
  // The open question closes as its No closes it.
  virtual void CloseQuestion();

 private:
  HWND questionOwner_ = nullptr;  // while a question is open
};

}  // namespace velt
