// FlashVelt1PE: the operator's window.
#include <QApplication>
#include <QTimer>

#include "app/qt/about.h"
#include "app/model/data_module.h"
#include "app/qt/form1.h"
#include "app/qt/form2.h"
#include "app/qt/qt_ui_thread.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // No application display name: Qt would append it to the window title.
  QApplication::setWindowIcon(QIcon(":/icon.png"));
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  velt::Dialogs dialogs;
  velt::QtUiThread ui;
  velt::TForm1 form1(dialogs);
  const bool loaded = form1.FormCreate(args);
  velt::TForm2 form2(ui);
  velt::TDataModule dataMod(ui, form1, velt::Records, velt::SystemClock::Instance());
  velt::TFAbout about(*form1.Firmware);
  form1.Attach(&form2, &dataMod, &about);
  if (!loaded) return 1;  // the image did not load: the program ends before the operator can act
  form1.show();
  const int rc = app.exec();
  dataMod.Engine.Shutdown();
  dataMod.Comm.Close();
  return rc;
}
