#pragma once
// The main window (its Qt view and its controller) with its log window,
// About window and engine, with the message boxes recorded instead of shown.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/qt/about.h"
#include "app/model/window_controller.h"
#include "app/qt/form1.h"
#include "app/qt/form2.h"
#include "app/qt/qt_ui_thread.h"
#include "firmware/builtin_image.h"
#include "support/engine_probe.h"

namespace velt::testing {

struct RecordingDialogs : Dialogs {
  QStringList messages, questions;
  std::vector<bool> ownerActive;  // for each message: its window was the active one
  bool answer = false;
  // When set, a question stays open while it runs (the window's events
  // running meanwhile, as a box's own loop runs them) and takes its answer.
  std::function<bool(const std::string&)> whileOpen;
  int open = 0, mostOpen = 0;  // the boxes open now, the most ever open at once
  bool closeAsked = false;     // the window closed its open question itself
  void Message(QWidget* parent, const QString& text) override {
    mostOpen = std::max(mostOpen, open + 1);
    messages << text;
    ownerActive.push_back(parent && parent->isActiveWindow());
  }
  bool Question(QWidget*, const QString& text) override {
    mostOpen = std::max(mostOpen, ++open);
    questions << text;
    closeAsked = false;
    const bool yes = whileOpen ? whileOpen(text.toStdString()) : answer;
    --open;
    return yes;
  }
  void CloseQuestion() override { closeAsked = open > 0; }
};

struct Window {
  explicit Window(std::vector<std::string> args = {}, Clock& clock = SystemClock::Instance())
      : window(form, ui, BuiltInImage(), clock) {
    window.PortLister = [] {
      return std::vector<PortInfo>{{"/dev/ttyFAKE0", "Test adapter"}, {"/dev/ttyFAKE1", ""}};
    };
    loaded = window.FormCreate(args);
    about = std::make_unique<TFAbout>(window.Firmware());
    form.Attach(window, &log, about.get());
  }
  ~Window() {
    window.Engine().Shutdown();
    window.Port().Close();
    Until([] { return TC32Thread::LiveCount() == 0; }, 5000);
  }
  static bool Until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QTest::qWait(5);
    }
    return true;
  }
  // A card of the engine's table, to set up or read while no process runs.
  TCard& Card(int a) { return EngineProbe(window.Engine()).UnlockedCard(a); }
  // Whether the window lets itself be closed now.
  bool CloseAccepted() {
    QCloseEvent e;
    QCoreApplication::sendEvent(&form, &e);
    return e.isAccepted();
  }
  QString Pending() const { return QString::fromStdString(window.Model().PendingMessage()); }
  // The address the card table shows in a data row (-1: none).
  int RowAddress(int row) const { return window.Model().Grid().Address(row); }

  RecordingDialogs boxes;
  QtUiThread ui;
  TForm1 form{boxes};
  TForm2 log{ui};
  WindowController window;
  std::unique_ptr<TFAbout> about;
  bool loaded = false;
};

}  // namespace velt::testing
