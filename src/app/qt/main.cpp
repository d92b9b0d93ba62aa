// FlashVelt1PE: the operator's window.
#include <QApplication>

#include "app/model/window_controller.h"
#include "app/qt/about.h"
#include "app/qt/form1.h"
#include "app/qt/form2.h"
#include "app/qt/qt_ui_thread.h"
#include "firmware/builtin_image.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // No application display name: Qt would append it to the window title.
  QApplication::setWindowIcon(QIcon(":/icon.png"));
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  velt::Dialogs dialogs;
  velt::QtUiThread ui;
  velt::TForm1 form1(dialogs);
  velt::TForm2 form2(ui);
  velt::WindowController window(form1, ui, velt::BuiltInImage());
  const bool loaded = window.FormCreate(args);
  velt::TFAbout about(window.Firmware());
  form1.Attach(window, &form2, &about);
  if (!loaded) return 1;  // the image did not load: the program ends before the operator can act
  form1.show();
  return app.exec();
}
