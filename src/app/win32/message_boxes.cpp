/*
 * Shows a text in a modal box over its owner window, with lone carriage returns made into line
 * breaks first; the call returns once the operator has answered.
 */
#include "app/win32/message_boxes.h"

#include "app/model/window_texts.h"
#include "app/win32/win32_text.h"

namespace velt {

void MessageBoxes::Message(HWND Owner, const std::string& Text) {
  MessageBoxW(Owner, WithLineBreaks(Text).c_str(), Wide(kApplicationTitle).c_str(), MB_OK);
}

bool MessageBoxes::Question(HWND Owner, const std::string& Text) {
  // A box that cannot be shown returns 0, which counts as No.
  return MessageBoxW(Owner, WithLineBreaks(Text).c_str(), Wide(kQuestionTitle).c_str(),
                     MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION) == IDYES;
}

}  // namespace velt
