// FlashVelt1PE for Windows: the operator's window, one program file with the
// firmware image inside it.
#include "app/win32/win32_api.h"

#include "app/model/command_line.h"
#include "app/model/run_window.h"
#include "app/win32/about_window.h"
#include "app/win32/image_resource.h"
#include "app/win32/log_window.h"
#include "app/win32/main_window.h"
#include "app/win32/message_boxes.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui_thread.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::vector<std::string> args = velt::SplitCommandLine(velt::Narrow(GetCommandLineW()));
  if (!args.empty()) args.erase(args.begin());  // the program's name

  // Locals are destroyed in reverse order, so the window goes before the message boxes it holds by
  // reference and before the UI thread object.
  velt::MessageBoxes boxes;
  velt::Win32UiThread ui;
  velt::MainWindow form1(boxes);
  return velt::RunWindow<velt::LogWindow, velt::AboutWindow>(form1, ui, velt::ImageResource(), args, [&] {
    form1.Show();
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; asking for more than 0 ends the loop on
    // both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (form1.DialogKey(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return 0;
  });
}
