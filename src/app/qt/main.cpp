// FlashVelt1PE: the operator's window.
#include <QApplication>

#include "app/model/run_window.h"
#include "app/qt/about.h"
#include "app/qt/form1.h"
#include "app/qt/form2.h"
#include "app/qt/qt_ui_thread.h"
#include "firmware/builtin_image.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // No application display name: Qt would append it to the window title.
  QApplication::setWindowIcon(QIcon(":/icon.png"));
  const std::vector<std::string> args(argv + 1, argv + argc);
  velt::Dialogs dialogs;
  velt::QtUiThread ui;
  velt::TForm1 form1(dialogs);
  return velt::RunWindow<velt::TForm2, velt::TFAbout>(form1, ui, velt::BuiltInImage(), args, [&] {
    form1.show();
    return app.exec();
  });
}
