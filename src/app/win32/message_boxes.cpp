#include "app/win32/message_boxes.h"

#include "app/model/window_texts.h"
#include "app/win32/win32_text.h"

namespace velt {

void MessageBoxes::Message(HWND Owner, const std::string& Text) {
  MessageBoxW(Owner, WithLineBreaks(Text).c_str(), Wide(kApplicationTitle).c_str(), MB_OK);
}

bool MessageBoxes::Question(HWND Owner, const std::string& Text) {
  questionOwner_ = Owner;
  const bool yes = MessageBoxW(Owner, WithLineBreaks(Text).c_str(), Wide(kQuestionTitle).c_str(),
                               MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION) == IDYES;
  questionOwner_ = nullptr;
  return yes;
}

void MessageBoxes::CloseQuestion() {
  if (!questionOwner_) return;
  // The box is a dialog of this thread, owned by the question's owner and
  // titled as the questions are; its No button's command closes it.
  struct Find {
    HWND owner, box;
  } find{questionOwner_, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND Wnd, LPARAM P) -> BOOL {
        auto* f = reinterpret_cast<Find*>(P);
        wchar_t cls[16] = L"";
        GetClassNameW(Wnd, cls, 16);
        if (GetWindow(Wnd, GW_OWNER) != f->owner || std::wstring(cls) != L"#32770" ||
            WindowText(Wnd) != kQuestionTitle)
          return TRUE;
        f->box = Wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  if (find.box) PostMessageW(find.box, WM_COMMAND, IDNO, 0);
}

}  // namespace velt
