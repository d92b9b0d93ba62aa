#pragma once
// The main window's conduct, the same under every toolkit: it owns the
// window model, the image, the port and the engine; it carries out what
// each state does, the port's trial opening, the buttons, the stop path, the
// queued message and the events question, and drives a WindowView. The
// handlers keep the names of the window's parts (see docs/ARCHITECTURE.md).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/model/data_module.h"
#include "app/model/window_history.h"
#include "app/model/window_model.h"
#include "app/model/window_view.h"
#include "engine/engine_host.h"
#include "firmware/firmware.h"
#include "serial/port_list.h"
#include "tools/tick_clock.h"
#include "tools/ui_thread.h"

namespace velt {

class WindowController : public EngineHost, public MessageSink {
 public:
  // BuiltIn: the image the program carries.
  WindowController(WindowView& View, UiThread& Ui, std::span<const uint8_t> BuiltIn,
                   Clock& Clk = SystemClock::Instance());
  // Ends any process and closes the port.
  ~WindowController() override;
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // Start-up: the command line, then the image (a box says what is wrong
  // with it); false when the program must end.
  bool FormCreate(const std::vector<std::string>& Args);
  // The window is shown: captions, state 4, the port named by C= tried.
  void FormShow();
  void SetCaptions();

  // EngineHost: the engine's states, log and question.
  void SetState(EngineStep N) override;
  // The same for any number: the window's own states (window_states.h) and
  // the engine's steps share one numbering.
  void SetState(uint8_t N);
  void LogLine(const std::string& Line) override;
  bool AskEventsQuestion() override;
  // Not while another box of the window is open: the window shows one box
  // at a time.
  bool CanAskNow() override { return !boxOpen_; }
  bool UpdateEnded(const UpdateEnd& End) override;
  void VersionReadBack(int Addr, const std::optional<AppVersion>& Version) override;
  void PortTried(const std::string& Device, bool Opened) override;
  // The port did not open for the search or update just pressed: the window
  // is as it was before the press, and says why.
  void ProcessNotStarted() override;
  // The image loader's message box.
  void ShowMessage(const std::string& Text) override;

  // The port box. ComboBox1Change: its text changed; Picked is the device of
  // the item it now shows, none when the text was typed. TypedPortEntered:
  // Enter pressed on Text; ItemsText: the text is that of the picked item.
  void ComboBox1Change(const std::optional<std::string>& Picked);
  void TypedPortEntered(const std::string& Text, bool ItemsText);
  // The port box's list opens.
  void RefreshPortList();

  // The buttons and timers. ButDodajClick takes the address box's number
  // (-1 when it holds none).
  void ButSzukajClick();
  void ButProgClick();
  void ButStopClick();
  void ButDodajClick(int Addr);
  // The "Skip current" box was checked or cleared.
  void SkipCurrentClick(bool Checked) { model_.SetSkipCurrent(Checked); }
  void SpeedButton1Click() { view_.ShowAbout(); }
  void Button4Click() { view_.ShowLog(); }
  void Timer1Timer();
  void Timer2Timer();
  // Shows the queued message now (a view's deferred call does it).
  void ShowPendingMessage();
  // The window asks to close: true when it must stay (a process runs).
  bool CloseRefused() const { return model_.CloseRefused(); }

  // The card table: the cards now, a cell's look (the state column's text
  // is remembered for a later error), a press on a cell.
  TCards Snapshot() const { return data_.Engine.Cards().Snapshot(); }
  CellLook Cell(int Col, int Row, const TCards& Cards);
  void CellPressed(int Col, int Row);
  // The card table from the keyboard: it took the keyboard (its current row
  // is put on a card), an arrow moved a row up or down, Page Up and Page
  // Down PageRows rows (the rows in sight), Home and End to the first and
  // the last card, never past them; Space ticked or unticked the current
  // row's card as a press on its box does.
  enum class TableKey { Up, Down, PageUp, PageDown, Home, End, Space };
  void TableFocused();
  void TableKeyDown(TableKey Key, int PageRows = 1);
  // Lists the present cards into the table after clearing their statuses;
  // true when one is of our kind.
  bool ListFoundCards();

  WindowModel& Model() { return model_; }
  const WindowModel& Model() const { return model_; }
  const TFirmWare& Firmware() const { return *firmware_; }
  const TFirmHeader& Header() const { return header_; }
  // The engine (read by tests and benchmarks; the views never call it).
  TDataMod& Engine() { return data_.Engine; }
  const TDataMod& Engine() const { return data_.Engine; }
  TComm64& Port() { return data_.Comm; }

  // The port list's source (tests give their own).
  std::function<std::vector<PortInfo>()> PortLister = [] { return ListSerialPorts(); };
  std::vector<PortItem> PortItems() const;

 private:
  void Apply(const StateActions& Actions);
  void TryPort(const std::string& Device);
  // The window's side of a stopped process; AbortEngine: the engine is told
  // to stop too (not after a No, when it stops by itself).
  void StopPath(bool AbortEngine = true);
  // Every box of the window, one at a time; a message that waited for a
  // box is shown after it.
  void ShowBox(const std::string& Text);
  bool AskBox(const std::string& Text);
  void ShowPendingSoon();
  void StartElapsedTimer();
  void StopElapsedTimer();

  WindowView& view_;
  WindowModel model_;
  std::unique_ptr<TFirmWare> firmware_;
  TFirmHeader header_;
  // The loaded image, which each update sends.
  std::shared_ptr<const FirmwareImage> image_;
  std::string imageCardVersion_;  // what a card written with it reports
  std::span<const uint8_t> builtIn_;  // the image the program carries
  std::string imageSha256_;           // of the loaded image's bytes
  // Each update's record in the history; its lines go to the log.
  WindowHistory history_{[this](const std::string& Line) { LogLine(Line); }};
  // The window as it was when Search or Update was pressed last, for a
  // process whose port then does not open (the cards "Skip current" left
  // out stay unticked, as the table shows).
  std::optional<WindowModel> beforeStart_;
  // While the image loads: the loader's message, shown with the file's name
  // and why once it has given up.
  bool loadingImage_ = false;
  std::optional<std::string> imageMessage_;
  std::string preselectPort_;  // from C=
  std::string commandLineTrial_;  // the port of C= while its trial runs
  TDataModule data_;
  std::chrono::steady_clock::time_point startTime_;
  bool elapsedRunning_ = false;
  bool shown_ = false;
  bool boxOpen_ = false;
  bool terminateOpen_ = false;  // "Terminate updating?" is open
  bool showQueued_ = false;
  bool declining_ = false;  // stopping for a No to the events question
};

}  // namespace velt
