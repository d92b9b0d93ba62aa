#pragma once
// The update engine: the card table, the numbered step machine driven by a
// worker thread, the search and update steps, and the frame layer of the
// card link.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/app_version.h"
#include "engine/card_table.h"
#include "engine/echo_filter.h"
#include "engine/late_acks.h"
#include "engine/engine_host.h"
#include "engine/engine_reports.h"
#include "engine/frame_layer.h"
#include "engine/step_times.h"
#include "engine/steps.h"
#include "firmware/firmware.h"
#include "serial/comm_port.h"
#include "tools/bytes.h"
#include "tools/tick_clock.h"
#include "tools/ui_thread.h"

namespace velt {

class TMyThr;
namespace testing {
struct EngineProbe;
}

class TDataMod {
 public:
  // Comm is the engine's port; its received-characters event is bound here.
  TDataMod(CommPort& Comm, UiThread& Ui, EngineHost& Host, Clock& Clk = SystemClock::Instance());
  ~TDataMod();
  TDataMod(const TDataMod&) = delete;
  TDataMod& operator=(const TDataMod&) = delete;

  // --- called by the front end, on the UI thread; none of them waits for
  // the bus or for a worker ---
  // A search of the bus behind the device Port. False when the port does
  // not open. With RunHere the worker's loop runs on the calling thread
  // until the process ends (tests drive the engine so, in virtual time).
  // While the worker of the process before is still ending (resting the
  // port, reading versions back), the new process is queued behind it: it
  // opens the port on its own worker once the other has ended, and true is
  // returned at once (the earlier process's reports are dropped from then
  // on, and its read-back ends at its next poll).
  bool StartSearch(const std::string& Port, bool RunHere = false);
  // An update of the selected cards on the device Port with the program
  // lines of Image, which the update holds while it runs; otherwise as
  // StartSearch (false, and nothing started, without an image). It begins
  // with every card's status and lines at 0. Once its steps have ended (also
  // after an Abort, a No or a lost adapter) the worker tells the front end
  // how it ended and each card's outcome (EngineHost::UpdateEnded); when the
  // front end wants them, it asks the cards the update left updated for
  // their version as the search's second pass does, and reports each answer
  // as it comes (EngineHost::VersionReadBack).
  bool StartUpdate(const std::string& Port, std::shared_ptr<const FirmwareImage> Image, bool RunHere = false);
  // The port's trial opening when the operator picks a port: on a worker,
  // after any worker before it, Port is opened, closed and rested, and
  // EngineHost::PortTried says whether it opened.
  void StartPortTrial(const std::string& Port);
  // The operator's Abort: the process is told to stop, and returns at once.
  // Its worker ends the steps at their next look at the stop flag, closes
  // the port and rests it 500 ms; an update's read-back then still asks the
  // cards written so far. An Abort during the read-back ends it at its next
  // poll.
  void Abort();

  // True while a worker runs: a process (its steps, the port's last rest,
  // an update's read-back) or the port's trial opening.
  bool Busy() const;
  // Waits for the workers to end, serving their UI requests meanwhile (the
  // command line's front end and tests; the window never waits).
  void WaitForWorker();
  // Ends any process and waits for its worker (the front end's shut-down).
  void Shutdown();

  // The 16 cards, drawn and ticked by the front ends while the worker writes
  // them.
  CardTable& Cards() { return cards_; }
  const CardTable& Cards() const { return cards_; }
  // Where the process is now.
  EngineProgress Progress() const;
  // How the last process ended (engine_reports.h).
  ProcessRecord LastProcess() const;

 private:
  friend class TMyThr;
  friend struct testing::EngineProbe;

  // The engine's port; its received-characters event is bound here.
  CommPort& Comm;

  // The pieces the starts above are made of: a process of Mode (8 search,
  // 14 update) on Port (none: the port's device as it is set); the process
  // told to stop, with no more reports to the front end; the process told
  // to stop.
  bool startProc(EngineStep Mode, bool RunHere = false, std::optional<std::string> Port = std::nullopt,
                 std::shared_ptr<const FirmwareImage> Image = nullptr);
  void breakProc();
  void endProc();
  // A process's start, on the thread that runs it: its fields reset, the
  // port opened, its first state reported. False: it does not run (the
  // port did not open, or it was aborted or replaced while queued).
  bool BeginProcess(EngineStep Mode, uint32_t Process, const std::optional<std::string>& Port,
                    const std::shared_ptr<const FirmwareImage>& Image);
  // The job of a process's worker: the steps, then its end (EndProcess).
  void RunProcess(TMyThr& Worker, EngineStep Mode, uint32_t Process, bool Begun,
                  const std::optional<std::string>& Port, const std::shared_ptr<const FirmwareImage>& Image);
  // A process's end on its worker: an update's read-back, and the port left
  // closed and rested.
  void EndProcess(EngineStep Mode, uint32_t Process);
  // Asks the cards Cards (bit N: address N) for their version, one after the
  // other, reporting each answer; ends at the next poll once the operator
  // aborts or another process starts.
  void ReadBackVersions(uint16_t Cards, uint32_t Process);
  // Asks the card at Addr for its version, as the search's second pass does,
  // every 300 ms until it answers, TimeoutMs has passed or GoesOn() turns
  // false (then nothing). The port is opened at the application's settings
  // and left closed and rested.
  std::optional<AppVersion> ReadAppVersion(int Addr, uint32_t TimeoutMs = kReadBackTimeoutMs,
                                           const std::function<bool()>& GoesOn = nullptr);
  // Closes the port and rests it before its next opening.
  void ClosePort();
  // A worker that has ended is joined and dropped (no wait).
  void ReapWorker();

  void SetStep(EngineStep Value);
  // How the last process ended (LastProcess().Ending).
  ProcessEnd Ending() const;
  // Ends the process at once: the port's device has gone.
  void AdapterGone(EngineStep At);

  // --- step machinery ---
  bool CheckTimeOut(uint32_t Limit, uint32_t Interval, EngineStep FailStep);
  void RestartTimers();
  void SetAppLine();
  void SetBootLine(TBaudRate Speed, bool Reopen);
  bool WaitBusQuiet(bool& Ask);
  EngineStep DispatchStep();

  // --- frame layer ---
  // The frame of a boot command for Addr with a new key, and the reply it
  // expects; false, and the step's frame again, when the step has one.
  bool MakeFrame(ByteString& Frame, ByteString& Expected, uint8_t Command, uint8_t ReplyCode, int Addr);
  void SendFrame(const ByteString& Frame);
  void CommRxCharSignal(int32_t Count);
  bool AdapterEchoes() const;

  // --- search and update steps ---
  void SearchByType();
  void szukajPoApli();
  void szukajPoBoot();
  void IdentifyCard();
  void czytajWersjeBoota();
  void czyszczeniePamieci();
  void procZaproszeniWprog();
  void progLn();
  void resetBootBrixIWejscieWAppli();
  void czyszczeniePamieciEv();

  // --- state; Lock guards RxBuf and RxLen ---
  mutable std::mutex Lock;
  std::atomic<EngineStep> Step{kStepNone};
  uint32_t StepStart = 0;
  uint32_t LastSend = 0;
  uint8_t RxBuf[kRxSize] = {};
  int32_t RxLen = 0;
  int32_t LineIndex = 0;
  int32_t LineSends = 0;  // copies of the current program line sent
  int32_t LateAcksLogged = 0;  // late copies of an earlier line's acknowledgement logged for it
  LateAcks LineAcks;
  ByteString LastFrame;
  ByteString ExpectedReply;
  int32_t FrameKey = -1;
  // The reply keys of the boot loader version questions of the current card,
  // oldest first (each question has a key of its own).
  std::vector<uint16_t> VersionReplyKeys;
  // Replies that read version 9 while more than one question was out.
  int32_t NineReplies = 0;
  std::atomic<bool> StopFlag{false};
  // Received bytes are kept while ReadAppVersion waits, whatever the step.
  std::atomic<bool> ReadingBack{false};
  // The port was closed without its rest (its device went away): the rest
  // is owed before the next opening.
  bool RestOwed = false;
  bool LastLine = false;
  // The adapter's echo, taken out of the received bytes (under Lock).
  EchoFilter Echo;

  CardTable cards_;
  std::atomic<int32_t> CurAddr{0};
  std::atomic<int32_t> SearchProgress{0};
  bool AskEvents = true;
  bool QuestionWaits = false;  // the events question waits for the front end's own
  // Set by the operator's Abort (and by a No to the events question): from
  // then on no report of the worker reaches the front end, not even one
  // queued before (it is checked when the report is applied).
  std::atomic<bool> AbortRequested{false};
  std::atomic<bool> Disconnected{false};
  // The last process to begin (its flags below are its own: one queued
  // behind it has not begun), and its mode; it did not begin after all (its
  // port did not open, or it was aborted while queued); a No to the events
  // question ended it.
  std::atomic<uint32_t> BegunProcess{0};
  std::atomic<EngineStep> ProcessMode{kStepNone};
  std::atomic<bool> StartFailed{false};
  std::atomic<bool> Declined{false};
  std::atomic<int> DisconnectedAt{-1};
  std::atomic<uint16_t> EventsSeen{0};
  // Counts the processes started; a report queued by an earlier process is
  // dropped.
  std::atomic<uint32_t> ProcessId{0};
  // The process the operator last aborted (a process aborted while queued
  // never begins); the Aborts so far (an Abort during a read-back ends it).
  std::atomic<uint32_t> AbortedProcess{0};
  std::atomic<uint32_t> Aborts{0};

  // The image of the update that runs (none for a search): its program
  // lines are sent as stored.
  std::shared_ptr<const FirmwareImage> UpdateImage;
  const std::vector<TLDane>& Records() const;
  EngineHost& Host;
  Clock& Clk;

  // Runs Fn on the UI thread for the worker and waits; a UI thread that
  // waits for the worker serves it meanwhile. False when it was not run: Fn is dropped when, by the
  // time it would run, the operator has aborted or another process started.
  bool RunOnUi(std::function<void()> Fn);
  // The same, run when Still() holds by then.
  bool RunOnUiIf(std::function<bool()> Still, std::function<void()> Fn);
  // Queues Fn for the UI thread without waiting (in order with RunOnUi);
  // dropped as RunOnUi drops it.
  void PostToUi(std::function<void()> Fn);
  void LogLine(const std::string& Line) { Host.LogLine(Line); }
  uint32_t Now() { return Clk.Ticks(); }
  void Pause(uint32_t Ms) { Clk.Sleep(Ms); }
  int32_t RandomKey();  // 0 to 65534
  // Wakes the worker early: bytes have arrived.
  WakeSignal WorkerWake;

  // Copies the received bytes under the lock.
  int CopyRx(uint8_t* Out);
  void ClearRx();
  // The current card's stored events are to be removed.
  bool ClearEventsHere() const;
  bool Reportable(uint32_t Process) const;
  void SearchPass(bool Pass1);
  bool ReplyThere();
  // The current program line's acknowledgement, not a late copy of an
  // earlier line's with the same bytes.
  bool LineAckThere();
  void SendPlain(int Addr, const char* Text);
  // Opens the engine's port; an echo still on its way is gone with the old
  // opening.
  bool OpenPort();

  UiThread& ui_;
  std::mt19937 rng_;
  std::unique_ptr<TMyThr> worker_;

};

}  // namespace velt
