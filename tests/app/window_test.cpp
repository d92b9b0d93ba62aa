// The main window's states and handlers.
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include <fstream>

#include "app/window_fixture.h"
#include "firmware/image_fixture.h"
#include "support/pty.h"
#include "support/window_expectations.h"
#include "velt_version.h"

using namespace velt;
using namespace velt::testing;

namespace {
Buttons Read(TForm1& f) { return {f.ButSzukaj->isEnabled(), f.ButProg->isEnabled(), f.ButStop->isEnabled()}; }
void Set(WindowController& c, Buttons b) { c.Model().SetEnabled({b.search, b.update, b.abort}); }
}  // namespace

TEST(MainWindow, StateTableRowByRow) {
  Window w;
  ASSERT_TRUE(w.loaded);
  w.window.FormShow();
  EXPECT_EQ(w.window.Model().State(), 4);
  EXPECT_EQ(w.form.ComboBox1->currentText(), "---");
  EXPECT_EQ(w.form.ComboBox1->count(), 2);
  EXPECT_EQ(w.form.ComboBox1->itemText(0), "/dev/ttyFAKE0  Test adapter");
  EXPECT_EQ(w.form.windowTitle(), "VELT-1 PE/RE FLASH program v.1.02");

  for (const StateRow& r : kStateRows) {
    SCOPED_TRACE(int(r.in));
    Set(w.window, r.before);
    w.window.SetState(r.in);
    EXPECT_EQ(w.window.Model().State(), r.state);
    const Buttons b = Read(w.form);
    EXPECT_EQ(b.search, r.after.search);
    EXPECT_EQ(b.update, r.after.update);
    EXPECT_EQ(b.abort, r.after.abort);
    for (QWidget* dep : {static_cast<QWidget*>(w.form.ComboBox1), static_cast<QWidget*>(w.form.SpinEdit1),
                         static_cast<QWidget*>(w.form.ButDodaj)})
      EXPECT_EQ(dep->isEnabled(), b.search) << dep->objectName().toStdString();
  }
  // 22 starts the elapsed time, 34 stops it.
  w.window.SetState(22);
  EXPECT_TRUE(w.form.Timer1->isActive());
  w.window.SetState(34);
  EXPECT_FALSE(w.form.Timer1->isActive());

  for (uint8_t n : {38, 255}) {
    w.window.Model().DropPendingMessage();
    w.window.SetState(n);
    EXPECT_EQ(w.window.Model().State(), 37);
    EXPECT_EQ(w.Pending(), "Updating completed successfully.");
    EXPECT_TRUE(w.form.ButSzukaj->isEnabled() && w.form.ButProg->isEnabled() && !w.form.ButStop->isEnabled());
  }
  w.Card(5).Present = w.Card(5).Selected = 1;
  w.Card(5).Status = 2;
  w.window.SetState(37);
  EXPECT_EQ(w.Pending(), "Updating completed with errorrs!");
}

TEST(MainWindow, SearchEndsWithTheHintAndNotFoundWhenNothingCanBeUpdated) {
  Window w;
  w.window.FormShow();
  w.window.SetState(12);
  EXPECT_EQ(w.window.Model().State(), 13);
  EXPECT_TRUE(w.Pending().startsWith("VELT-1 PE/RE card not found\rIf the base card has not been detected\r"));
  EXPECT_TRUE(w.Pending().endsWith("\rAll operation may only be made with power supply disconnected!"));
  w.Card(3).Present = 1;
  w.Card(3).Kind = CardKind::Ours;
  w.window.SetState(12);
  EXPECT_EQ(w.window.Model().State(), 12);
  EXPECT_TRUE(w.Pending().startsWith("If the base card"));
  EXPECT_TRUE(w.form.ButProg->isEnabled());
}

TEST(MainWindow, ButtonsRefuseWithoutAUsablePort) {
  Window w;
  w.window.FormShow();
  w.window.ButSzukajClick();
  w.window.ButProgClick();
  EXPECT_EQ(w.boxes.messages, QStringList({"    COM port not selected!   ", "    COM port not selected!   "}));
  EXPECT_EQ(w.window.Model().State(), 4);

  w.form.ComboBox1->setCurrentIndex(0);  // does not open: the trial fails
  EXPECT_EQ(w.window.Model().PortName(), "/dev/ttyFAKE0");
  // The trial runs on the engine's worker; its result comes back through
  // the UI thread's queue.
  ASSERT_TRUE(Window::Until([&] { return !w.window.Model().PortOk(); }, 5000));
  const QStringList log = w.log.Lines();
  ASSERT_GE(log.size(), 7);
  EXPECT_EQ(log.mid(0, 8), QStringList({"---1", "---2", "---3", "---4", "Selected COM /dev/ttyFAKE0", "---5", "---6",
                                        "! Bad open COM /dev/ttyFAKE0"}));
  w.boxes.messages.clear();
  w.window.ButSzukajClick();
  EXPECT_EQ(w.boxes.messages, QStringList({"    Error opening port /dev/ttyFAKE0!    "}));
  EXPECT_EQ(w.window.Model().State(), 4);
  // Typed text leaves no item current: PortOk is true again, nothing else.
  w.form.ComboBox1->setEditText("typed");
  EXPECT_TRUE(w.window.Model().PortOk());
  EXPECT_EQ(w.window.Model().PortName(), "/dev/ttyFAKE0");
}

TEST(MainWindow, AbortByStateGroupAndClosing) {
  Window w;
  w.window.FormShow();
  // Reset path.
  w.window.Model().SetPort("/dev/x", true);
  w.window.SetState(1);
  w.window.ButStopClick();
  EXPECT_EQ(w.window.Model().State(), 4);
  EXPECT_TRUE(w.window.Model().PortName().empty());
  // Stop path during a search.
  w.window.SetState(9);
  EXPECT_FALSE(w.CloseAccepted());
  w.form.Panel2->show();
  w.window.ButStopClick();
  EXPECT_EQ(w.window.Model().State(), 1);
  EXPECT_TRUE(w.form.Panel2->isHidden());
  EXPECT_TRUE(EngineProbe(w.window.Engine()).StopFlag());
  // During an update it asks first.
  w.window.SetState(20);
  EXPECT_FALSE(w.CloseAccepted());
  w.boxes.answer = false;
  w.window.ButStopClick();
  EXPECT_EQ(w.window.Model().State(), 20);
  EXPECT_EQ(w.boxes.questions.back(), "Terminate updating?\rTermintation of updating will make the device unusable!");
  w.boxes.answer = true;
  w.window.ButStopClick();
  EXPECT_EQ(w.window.Model().State(), 1);
  w.window.SetState(37);
  EXPECT_TRUE(w.CloseAccepted());
}

// The card just written, its events and the quiet wait before the next card
// (32 to 36), and a failed card (2) after which the next one is written,
// still belong to the update: it runs until 37.
TEST(MainWindow, AnUpdateRunsUntilItsEnd) {
  Window w;
  w.window.FormShow();
  std::vector<uint8_t> states = {2};
  for (uint8_t s = 14; s <= 36; ++s) states.push_back(s);
  for (const uint8_t s : states) {
    SCOPED_TRACE(int(s));
    EngineProbe(w.window.Engine()).StopFlag() = false;
    w.window.SetState(14);
    w.window.SetState(s);
    EXPECT_FALSE(w.CloseAccepted());
    EXPECT_TRUE(w.form.ButStop->isEnabled());
    w.boxes.questions.clear();
    w.boxes.answer = false;
    w.window.ButStopClick();
    EXPECT_EQ(w.boxes.questions,
              QStringList({"Terminate updating?\rTermintation of updating will make the device unusable!"}));
    EXPECT_EQ(w.window.Model().State(), s) << "No leaves the update running";
    EXPECT_FALSE(EngineProbe(w.window.Engine()).StopFlag());
    if (s != 2 && s < 32) continue;  // the stop path is already shown above for 14 to 31
    w.boxes.answer = true;
    w.window.ButStopClick();
    EXPECT_EQ(w.window.Model().State(), 1);
    EXPECT_TRUE(EngineProbe(w.window.Engine()).StopFlag()) << "the engine is told";
    EXPECT_FALSE(w.form.ButStop->isEnabled());
  }
  w.window.SetState(37);
  EXPECT_TRUE(w.CloseAccepted());
}

// After an earlier process Update is on; a search must turn it off, and the
// handler must refuse as the disabled button does.
TEST(MainWindow, UpdateIsOffWhileASearchRuns) {
  Window w;
  w.window.FormShow();
  w.window.SetState(37);  // an earlier update: Search and Update on
  ASSERT_TRUE(w.form.ButProg->isEnabled());
  for (uint8_t s : {8, 9, 10, 11}) {
    SCOPED_TRACE(int(s));
    w.form.ButProg->setEnabled(true);
    w.window.SetState(s);
    EXPECT_FALSE(w.form.ButProg->isEnabled());
  }
  // A search whose port does not open never runs: the window is back as it
  // was, Update on again.
  w.window.SetState(37);
  w.window.Model().SetPort("/dev/ttyFAKE0", true);
  w.window.ButSzukajClick();
  EXPECT_EQ(w.window.Model().State(), 37);
  EXPECT_TRUE(w.form.ButProg->isEnabled());
  EXPECT_FALSE(w.window.Engine().Busy());
}

// The title is the window's own text: Qt appends the application display
// name to every window title where one is set (xcb, Windows), so none may be
// set; the message boxes carry their titles themselves.
TEST(MainWindow, TitleIsExactlyItsTextAndTheBoxesKeepTheirs) {
  Window w;
  w.window.FormShow();
  EXPECT_EQ(w.form.windowTitle(), "VELT-1 PE/RE FLASH program v.1.02");
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName("velt-probe");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "velt-probe")
      << "a display name is set: the title would read \"... \u2014 "
      << QGuiApplication::applicationDisplayName().toStdString() << "\"";
  QCoreApplication::setApplicationName(name);

  // The real boxes: read the title of the modal box, then close it.
  auto titleOf = [](const std::function<void()>& show) {
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        box->done(QMessageBox::No);
      }
    });
    poll.start(10);
    show();
    return title;
  };
  Dialogs real;
  EXPECT_EQ(titleOf([&] { real.Message(nullptr, "text"); }), "FlashVelt1PE");
  EXPECT_EQ(titleOf([&] { real.Question(nullptr, "text"); }), "Warning");
}

// A P= that names no file ends the program before the operator can act, with
// a message naming it; a bare "P=" names nothing and is ignored.
TEST(MainWindow, AnImageFileThatIsNotThereEndsTheProgramNamingIt) {
  const std::string missing = "/tmp/velt-app-missing-" + std::to_string(::getpid()) + ".img";
  const std::string dir = "/tmp";
  const std::string good = std::string(VELT_BINARY_DIR) + "/demo-firmware.img";
  struct Case {
    std::vector<std::string> args;
    std::string named;  // empty: loads
  } cases[] = {
      {{"P=" + missing}, missing},
      {{"p=" + dir}, dir},
      {{"P=" + good, "P=" + missing}, missing},
      {{"P=" + missing, "P=" + good}, missing},
      {{"P="}, ""},
      {{"P=", "whatever", "C=x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Window w(c.args);
    if (c.named.empty()) {
      EXPECT_TRUE(w.loaded);
      EXPECT_TRUE(w.boxes.messages.isEmpty());
      EXPECT_EQ(w.window.Header().Source, 1) << "the built-in image";
      continue;
    }
    EXPECT_FALSE(w.loaded);
    ASSERT_EQ(w.boxes.messages.size(), 1);
    EXPECT_TRUE(w.boxes.messages[0].contains(QString::fromStdString(c.named))) << w.boxes.messages[0].toStdString();
  }
}

TEST(MainWindow, ThePortListIsMadeAgainAsTheSelectorOpensAndATypedPortIsTriedOnEnter) {
  Window w;
  w.window.FormShow();
  std::vector<PortInfo> ports = {{"/dev/ttyFAKE0", "Test adapter"}};
  w.window.PortLister = [&ports] { return ports; };
  QComboBox& box = *w.form.ComboBox1;

  // An adapter plugged in after start appears when the list opens; the
  // text stays, and nothing is tried.
  ports.push_back({"/dev/ttyUSB7", "Plugged in later"});
  const qsizetype logged = w.log.Lines().size();
  box.showPopup();
  box.hidePopup();
  ASSERT_EQ(box.count(), 2);
  EXPECT_EQ(box.itemText(1), "/dev/ttyUSB7  Plugged in later");
  EXPECT_EQ(box.currentText(), "---");
  EXPECT_EQ(w.log.Lines().size(), logged);

  // A picked port stays picked when the list is made again.
  box.setCurrentIndex(1);
  EXPECT_EQ(w.window.Model().PortName(), "/dev/ttyUSB7");
  ports.insert(ports.begin(), {"/dev/ttyACM0", ""});
  box.showPopup();
  box.hidePopup();
  EXPECT_EQ(box.currentIndex(), 2);
  EXPECT_EQ(box.currentText(), "/dev/ttyUSB7  Plugged in later");

  // A typed port, confirmed with Enter, is tried as a picked one: one that
  // opens and one that does not.
  Pty pty;
  struct Row {
    std::string typed;
    bool opens;
    QString logLine;
  } rows[] = {
      {pty.SlavePath(), true, QString::fromStdString("Selected COM " + pty.SlavePath())},
      {"/dev/ttyNOPE9", false, "! Bad open COM /dev/ttyNOPE9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    box.setEditText(QString::fromStdString(r.typed));
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w.window.Model().PortName(), r.typed);
    ASSERT_TRUE(Window::Until([&] { return w.log.Lines().contains(r.logLine) && !w.window.Engine().Busy(); }, 5000));
    EXPECT_EQ(w.window.Model().PortOk(), r.opens);
    EXPECT_TRUE(w.log.Lines().contains(r.logLine)) << w.log.Lines().join("|").toStdString();
    EXPECT_EQ(w.window.Port().DeviceName, r.typed);
  }
}

// The port of C= is tried as the window shows; one that does not open is
// said at once, with its reason, not only when Search is pressed.
TEST(MainWindow, APortNamedOnTheCommandLineIsTriedAsTheWindowShows) {
  Pty pty;
  struct Row {
    std::string port;
    bool opens;
    QString message;  // waiting to be shown when the application is idle
  } rows[] = {
      {pty.SlavePath(), true, ""},
      {"/dev/ttyNOPE9", false,
       "    Error opening port /dev/ttyNOPE9!    \r/dev/ttyNOPE9: no such device\r"
       "Connect the adapter, then pick its port in the list."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    Window w({"C=" + r.port});
    w.window.FormShow();
    ASSERT_TRUE(Window::Until([&] { return !w.window.Engine().Busy(); }, 5000)) << "the trial on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(w.window.Model().PortName(), r.port);
    EXPECT_EQ(w.window.Model().PortOk(), r.opens);
    EXPECT_EQ(w.Pending(), r.message);
  }
}

TEST(MainWindow, TheStatusBarShowsTheImage) {
  Window w;
  EXPECT_TRUE(w.form.StatusPanel2->text().startsWith("Image v1.02, ")) << w.form.StatusPanel2->text().toStdString();
  EXPECT_TRUE(w.form.StatusPanel2->text().endsWith(", built in"));
  const std::string file = std::string(VELT_BINARY_DIR) + "/demo-firmware.img";
  Window f({"P=" + file});
  EXPECT_TRUE(f.form.StatusPanel2->text().endsWith(", demo-firmware.img")) << f.form.StatusPanel2->text().toStdString();
  EXPECT_GE(f.form.StatusPanel2->x(), f.form.StatusPanel1->x() + f.form.StatusPanel1->width());
  // Too long for the panel: drawn cut short, whole in the tool tip.
  f.form.StatusPanel2->resize(160, f.form.StatusPanel2->height());
  const QString shown = f.form.StatusPanel2->VisibleText();
  ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(f.form.StatusPanel2->text().startsWith(shown.chopped(1))) << shown.toStdString();
  EXPECT_GT(shown.size(), 12) << "at least the version";
  EXPECT_LE(f.form.StatusPanel2->fontMetrics().horizontalAdvance(shown), 160);
  EXPECT_EQ(f.form.StatusPanel2->ToolTipText(), f.form.StatusPanel2->text());
  f.form.StatusPanel2->resize(2000, f.form.StatusPanel2->height());
  EXPECT_EQ(f.form.StatusPanel2->VisibleText(), f.form.StatusPanel2->text());
  EXPECT_EQ(f.form.StatusPanel2->ToolTipText(), "");
}

TEST(MainWindow, AboutAndLogWindows) {
  Window w;
  w.about->FormShow();
  ASSERT_EQ(w.about->ListBox1->count(), 3);
  EXPECT_TRUE(w.about->ListBox1->item(0)->text().startsWith("Firmware v.1.02  "));
  EXPECT_TRUE(w.about->ListBox1->item(0)->text().endsWith(" (Memory)"));
  EXPECT_EQ(w.about->ListBox1->item(1)->text(), "Loader   v.1.1b 2009.12.02 EN");
  // The program's version last, as velt-flash --version gives it.
  EXPECT_EQ(w.about->ListBox1->item(2)->text(), QString("FlashVelt1PE %1 (%2)").arg(kProjectVersion, kGitDescription));
  EXPECT_TRUE(QString(kProjectVersion).contains(QRegularExpression("^\\d+\\.\\d+")));

  const std::string file = std::string(VELT_BINARY_DIR) + "/demo-firmware.img";
  Window f({"P=" + file});
  f.about->FormShow();
  ASSERT_EQ(f.about->ListBox1->count(), 4);
  EXPECT_TRUE(f.about->ListBox1->item(0)->text().endsWith(" (File)"));
  EXPECT_EQ(f.about->ListBox1->item(1)->text().toStdString(), file);

  w.log.LogLine("one");
  w.log.LogLine("two");
  EXPECT_EQ(w.log.Lines(), QStringList({"one", "two"}));
  w.log.Button1Click();
  EXPECT_TRUE(w.log.Lines().isEmpty());
  w.log.Button1Click();
  EXPECT_TRUE(w.log.Lines().isEmpty());
}

// An image named by P= that does not load is named, with why, and the
// program ends: never without a word (an image of another format version
// made the loader give up silently).
TEST(MainWindow, ABadImageEndsTheProgramWithItsMessage) {
  const std::string bad = "/tmp/velt-app-bad-" + std::to_string(::getpid()) + ".img";
  const struct {
    ByteString bytes;
    std::string why;
  } rows[] = {
      {"not an image at all, but long enough to have a whole header of sixty bytes......", "header checksum is wrong"},
      {ImageHead("1.0", "1262304000", "10"), "format version '10' is not 09"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    std::ofstream(bad, std::ios::binary) << r.bytes;
    Window w({"P=" + bad});
    std::remove(bad.c_str());
    EXPECT_FALSE(w.loaded);
    EXPECT_EQ(w.boxes.messages,
              QStringList({QString::fromStdString("Selected file is not valid\r" + bad + ":\r" + r.why +
                                                  "\rThe program ends; start it again with a valid image.")}));
  }
}

// The program's own question box, shown for real: the window closes it as
// its No would, from inside the box's own loop.
TEST(QtDialogs, TheWindowClosesItsOpenQuestionAsItsNoWould) {
  Dialogs boxes;
  QWidget owner;
  owner.show();
  bool closed = false;
  QTimer::singleShot(50, [&] {
    closed = QApplication::activeModalWidget() != nullptr;
    boxes.CloseQuestion();
  });
  // Should it stay open, the test still ends.
  QTimer::singleShot(20000, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Yes);
  });
  EXPECT_FALSE(boxes.Question(&owner, kTerminateQuestion));
  EXPECT_TRUE(closed) << "the box was not open";
  boxes.CloseQuestion();  // none is open: nothing happens
}
