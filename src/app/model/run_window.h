#pragma once
// The window program's life, the same under every toolkit: the controller
// over the main window's view, the command line and the image, the About
// window, the windows wired, then the toolkit's message loop.
#include <span>
#include <string>
#include <vector>

#include "app/model/window_controller.h"

namespace velt {

// View: the main window (a WindowView with Attach(controller, log, about)).
// Log and About: the log window's type, made from the UI thread, and the
// About window's, made from the image. Loop: shows the main window and runs
// the message loop, giving the program's exit code. An image that does not
// load ends the program (1) before the operator can act.
template <class Log, class About, class View, class LoopFn>
int RunWindow(View& Form, UiThread& Ui, std::span<const uint8_t> BuiltIn, const std::vector<std::string>& Args,
              LoopFn Loop) {
  Log log(Ui);
  WindowController window(Form, Ui, BuiltIn);
  if (!window.FormCreate(Args)) return 1;
  About about(window.Firmware());
  Form.Attach(window, &log, &about);
  return Loop();
}

}  // namespace velt
