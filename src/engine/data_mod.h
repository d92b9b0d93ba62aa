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
#include "engine/engine_host.h"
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
  static constexpr int kRxSize = 1024;

  // Comm is the engine's port; its received-characters event is bound here.
  // Lines are the program lines of the image.
  TDataMod(CommPort& Comm, UiThread& Ui, EngineHost& Host, const std::vector<TLDane>& Lines,
           Clock& Clk = SystemClock::Instance());
  ~TDataMod();
  TDataMod(const TDataMod&) = delete;
  TDataMod& operator=(const TDataMod&) = delete;

  // --- called by the front end, on the UI thread ---
  // A search of the bus behind the device Port. False when the port does
  // not open. With RunHere the worker's loop runs on the calling thread
  // until the process ends (tests drive the engine so, in virtual time).
  bool StartSearch(const std::string& Port, bool RunHere = false);
  // An update of the selected cards on the device Port, as StartSearch.
  bool StartUpdate(const std::string& Port, bool RunHere = false);
  // The operator's Abort: the process is told to stop, then the port is
  // closed and the line given 500 ms to settle. Does not wait for the worker.
  void Abort();
  // True when any card's Status is the failed step.
  bool AnyCardFailed() const;
  // The message at the end of an update, from the cards' statuses.
  std::string EndMessage() const;

  // Asks the card at Addr for its version, as the search's second pass does,
  // every 300 ms until it answers or TimeoutMs has passed (then nothing).
  // Only between processes, on the UI thread; the port is left closed. After
  // an update, the closest thing to a verification the cards allow.
  std::optional<AppVersion> ReadAppVersion(int Addr, uint32_t TimeoutMs = kReadBackTimeoutMs);

  // True when the last process ended because the port's device went away
  // (the adapter was disconnected); DisconnectedCard is the card it was
  // working on then, whose memory may be half written (-1: none, the
  // adapter went between two cards or during a search).
  bool AdapterDisconnected() const { return Disconnected; }
  int DisconnectedCard() const { return DisconnectedAt; }

  // The cards whose messages told of stored events in the last process (bit
  // N: address N). A search only acknowledges such a message; it removes
  // nothing.
  uint16_t CardsWithEvents() const { return EventsSeen; }

  // True when the port's adapter has been seen handing back what the program
  // sends (its receiver stays on while it sends): the echo is then left out
  // of what the cards answer. Learnt anew in each process.
  bool AdapterEchoes() const;

  EngineStep GetStep() const { return Step; }
  // True while a worker is running its loop.
  bool Busy() const;
  // Waits for the worker to end, serving its UI requests meanwhile.
  void WaitForWorker();
  // Ends any process and waits for its worker (the front end's shut-down).
  void Shutdown();

  // The 16 cards, drawn and ticked by the front ends while the worker writes
  // them.
  CardTable& Cards() { return cards_; }
  const CardTable& Cards() const { return cards_; }
  // The address the process is at.
  int32_t GetCurAddr() const { return CurAddr; }
  // How far the search has got (0 to 30).
  int32_t GetSearchProgress() const { return SearchProgress; }
  void ResetSearchProgress() { SearchProgress = 0; }

  // Address of the first card message in Bytes (-1: none); Events tells
  // whether it reports stored events; Pos (optional) its position.
  static int FindCardMessage(const uint8_t* Bytes, int Count, bool& Events, int* Pos = nullptr);
  static bool FindInBuffer(const ByteString& Token, const uint8_t* Buf, int Len);

 private:
  friend class TMyThr;
  friend struct testing::EngineProbe;

  // The engine's port; its received-characters event is bound here.
  CommPort& Comm;

  // The pieces the starts above are made of: a process of Mode (8 search,
  // 14 update) on the port as it is set; the process told to stop, with no
  // more reports to the front end; the process told to stop.
  bool startProc(EngineStep Mode, bool RunHere = false);
  void breakProc();
  void endProc();

  void SetStep(EngineStep Value);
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
  ByteString LastFrame;
  ByteString ExpectedReply;
  int32_t FrameKey = -1;
  std::atomic<bool> StopFlag{false};
  // Received bytes are kept while ReadAppVersion waits, whatever the step.
  std::atomic<bool> ReadingBack{false};
  bool LastLine = false;
  // The adapter's echo, taken out of the received bytes (under Lock).
  EchoFilter Echo;

  CardTable cards_;
  std::atomic<int32_t> CurAddr{0};
  std::atomic<int32_t> SearchProgress{0};
  bool AskEvents = true;
  // Set by the operator's Abort (and by a No to the events question): from
  // then on no report of the worker reaches the front end, not even one
  // queued before (it is checked when the report is applied).
  std::atomic<bool> AbortRequested{false};
  std::atomic<bool> Disconnected{false};
  std::atomic<int> DisconnectedAt{-1};
  std::atomic<uint16_t> EventsSeen{0};
  // Counts the processes started; a report queued by an earlier process is
  // dropped.
  std::atomic<uint32_t> ProcessId{0};

  const std::vector<TLDane>& Records;
  EngineHost& Host;
  Clock& Clk;

  // Runs Fn on the UI thread for the worker and waits; a UI thread that
  // waits for the worker serves it meanwhile. False when it was not run: Fn is dropped when, by the
  // time it would run, the operator has aborted or another process started.
  bool RunOnUi(std::function<void()> Fn);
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
  void SendPlain(int Addr, const char* Text);
  // Opens the engine's port; an echo still on its way is gone with the old
  // opening.
  bool OpenPort();

  UiThread& ui_;
  std::mt19937 rng_;
  std::unique_ptr<TMyThr> worker_;

};

}  // namespace velt
