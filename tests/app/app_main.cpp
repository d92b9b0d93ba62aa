// Window tests run on Qt's offscreen platform, with one application object.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window's updates are recorded in a history file of the build's,
  // never in the user's data folder.
  if (!qEnvironmentVariableIsSet("VELT_HISTORY"))
    qputenv("VELT_HISTORY", VELT_BINARY_DIR "/tests/app/app_test-history.jsonl");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
