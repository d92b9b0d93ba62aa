// Engine core: processes, steps, time-outs, line settings, the bus-quiet wait.
#include "engine/data_mod.h"

#include <chrono>
#include <cstring>

#include "engine/card_lines.h"
#include "engine/card_texts.h"
#include "engine/step_times.h"
#include "engine/worker.h"

namespace velt {

TDataMod::TDataMod(CommPort& Comm_, UiThread& Ui, EngineHost& Host_, Clock& Clk_)
    : Comm(Comm_),
      Host(Host_),
      Clk(Clk_),
      ui_(Ui),
      rng_(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  Comm.RxCharHandler = [this](int32_t Count) { CommRxCharSignal(Count); };
}

TDataMod::~TDataMod() {
  endProc();
  AbortRequested = true;
  WaitForWorker();
  Comm.RxCharHandler = nullptr;
}

int32_t TDataMod::RandomKey() { return static_cast<int32_t>(rng_() % 65535u); }

bool TDataMod::Busy() const { return worker_ && !worker_->Finished(); }

bool TDataMod::Reportable(uint32_t Process) const { return !AbortRequested && ProcessId == Process; }

bool TDataMod::RunOnUi(std::function<void()> Fn) {
  const uint32_t process = ProcessId;
  return RunOnUiIf([this, process] { return Reportable(process); }, std::move(Fn));
}

bool TDataMod::RunOnUiIf(std::function<bool()> Still, std::function<void()> Fn) {
  bool ran = false;
  // An Abort clicked while the request waited in the queue drops it.
  ui_.RunAndWait([&Still, &Fn, &ran] {
    if (!Still()) return;
    Fn();
    ran = true;
  });
  return ran;
}

void TDataMod::PostToUi(std::function<void()> Fn) {
  const uint32_t process = ProcessId;
  auto run = [this, process, Fn = std::move(Fn)] {
    if (Reportable(process)) Fn();
  };
  if (ui_.IsUiThread()) {
    run();
    return;
  }
  ui_.Post(std::move(run));
}

void TDataMod::WaitForWorker() {
  if (!worker_) return;
  // The worker may be waiting for this very thread: its queued reports are
  // run here, in order, while it ends.
  if (ui_.IsUiThread()) ui_.ServeUntil([this] { return worker_->Finished(); });
  worker_->Join();
  worker_.reset();
}

void TDataMod::ReapWorker() {
  if (worker_ && worker_->Finished()) {
    worker_->Join();
    worker_.reset();
  }
}

void TDataMod::ClosePort() {
  Comm.Close();
  Pause(kPortRestMs);
  RestOwed = false;
}

bool TDataMod::startProc(EngineStep Mode, bool RunHere, std::optional<std::string> Port,
                         std::shared_ptr<const FirmwareImage> Image) {
  if (RunHere) WaitForWorker();
  ReapWorker();
  // Reports still queued for the window by the previous process are dropped.
  const uint32_t process = ++ProcessId;
  // A new search starts its bar from nothing, whatever the one before
  // reached.
  if (Mode == kModeSearch) SearchProgress = 0;
  auto job = [this, Mode, process, Port, Image](TMyThr& w, bool begun) {
    RunProcess(w, Mode, process, begun, Port, Image);
  };
  if (!worker_) {
    // No worker runs: the process begins here, and a port that does not
    // open is said at once.
    if (!BeginProcess(Mode, process, Port, Image)) return false;
    worker_ = std::make_unique<TMyThr>(*this, [job](TMyThr& w) { job(w, true); });
    if (RunHere) {
      worker_->Execute();
      worker_.reset();
    } else {
      worker_->Start();
    }
    return true;
  }
  // The worker before is still ending: it is told to stop (its step loop,
  // its read-back) and the new process begins on its own worker once the
  // other has ended. The window never waits for either.
  endProc();
  worker_ = std::make_unique<TMyThr>(*this, [job](TMyThr& w) { job(w, false); }, std::move(worker_));
  worker_->Start();
  return true;
}

bool TDataMod::BeginProcess(EngineStep Mode, uint32_t Process, const std::optional<std::string>& Port,
                            const std::shared_ptr<const FirmwareImage>& Image) {
  // Another start came while this one was queued: that one runs instead.
  if (ProcessId != Process) return false;
  BegunProcess = Process;
  UpdateImage = Mode == kModeUpdate ? Image : nullptr;
  if (Port) Comm.SetDeviceName(*Port);
  StopFlag = false;
  AbortRequested = false;
  Disconnected = false;
  DisconnectedAt = -1;
  EventsSeen = 0;
  ProcessMode = Mode;
  StartFailed = false;
  Declined = false;
  // Aborted while it waited for the worker before: it never begins. (Checked
  // after the flags are reset: an Abort from now on sets them again.)
  if (AbortedProcess == Process) {
    AbortRequested = true;
    StopFlag = true;
    StartFailed = true;
    return false;
  }
  ClearRx();
  {
    std::lock_guard lock(Lock);
    Echo.Reset();
  }
  SetAppLine();
  if (!OpenPort()) {
    // Nothing began: no card is marked, and the front end hears why (the
    // start itself says false when it ran here).
    LogLine("startProc()->not Comm.Open(): Start process");
    StartFailed = true;
    Step = kStepFailed;
    RunOnUi([this] { Host.ProcessNotStarted(); });
    return false;
  }
  LogLine("startProc(): Start process");
  // An update's table marks its start: what the cards' statuses and lines
  // tell from now on is this update's.
  if (Mode == kModeUpdate) cards_.BeginUpdate();
  CurAddr = 0;
  SetStep(Mode);
  RunOnUi([this, Mode] { Host.SetState(Mode); });
  return true;
}

void TDataMod::RunProcess(TMyThr& Worker, EngineStep Mode, uint32_t Process, bool Begun,
                          const std::optional<std::string>& Port, const std::shared_ptr<const FirmwareImage>& Image) {
  if (!Begun && !BeginProcess(Mode, Process, Port, Image)) return;
  Worker.Steps();
  EndProcess(Mode, Process);
}

void TDataMod::EndProcess(EngineStep Mode, uint32_t Process) {
  // The port is closed and rested however the steps ended (after an Abort,
  // a No, a lost adapter, the search's end); after a failed card or the
  // update's end it has been already.
  if (Comm.IsOpen() || RestOwed) ClosePort();
  if (Mode != kModeUpdate) return;
  // The front end hears how the update ended and what became of each card,
  // also after an Abort or a No; the cards it left updated are then asked
  // for their version, when the front end wants them.
  UpdateEnd end;
  end.How = Ending();
  end.Outcomes = OutcomesOf(cards_.Snapshot(), end.How);
  end.ReadBack = ReadBackCards(end.How, end.Outcomes);
  bool readBack = false;
  RunOnUiIf([this, Process] { return ProcessId == Process; },
            [this, &end, &readBack] { readBack = Host.UpdateEnded(end); });
  if (readBack && end.ReadBack != 0) ReadBackVersions(end.ReadBack, Process);
}

ProcessEnd TDataMod::Ending() const {
  // Queued behind the worker before and not begun yet, or never begun: what
  // the cards' statuses tell is an earlier process's.
  if (StartFailed || BegunProcess != ProcessId) return ProcessEnd::NotStarted;
  if (Disconnected) return ProcessEnd::Disconnected;
  if (Declined) return ProcessEnd::Declined;
  if (Step == (ProcessMode == kModeUpdate ? kStepUpdateEnd : kStepSearchEnd)) return ProcessEnd::Completed;
  if (AbortRequested) return ProcessEnd::Interrupted;
  return ProcessEnd::Broken;
}

bool TDataMod::StartSearch(const std::string& Port, bool RunHere) { return startProc(kModeSearch, RunHere, Port); }

bool TDataMod::StartUpdate(const std::string& Port, std::shared_ptr<const FirmwareImage> Image, bool RunHere) {
  if (!Image) {
    LogLine("startProc(): no firmware image to send");
    return false;
  }
  return startProc(kModeUpdate, RunHere, Port, std::move(Image));
}

const std::vector<TLDane>& TDataMod::Records() const {
  static const std::vector<TLDane> none;
  return UpdateImage ? UpdateImage->Records : none;
}

EngineProgress TDataMod::Progress() const { return {Step, CurAddr, SearchProgress}; }

ProcessRecord TDataMod::LastProcess() const {
  ProcessRecord r;
  r.Ending = Ending();
  r.Outcomes = OutcomesOf(cards_.Snapshot(), r.Ending);
  r.DisconnectedCard = DisconnectedAt;
  r.CardsWithEvents = EventsSeen;
  r.AdapterEchoes = AdapterEchoes();
  return r;
}

void TDataMod::StartPortTrial(const std::string& Port) {
  ReapWorker();
  auto trial = [this, Port](TMyThr&) {
    Comm.SetDeviceName(Port);
    const bool opened = Comm.Open();
    if (opened) ClosePort();
    // Always told, whatever started since: the front end logs it.
    ui_.RunAndWait([this, &Port, opened] { Host.PortTried(Port, opened); });
  };
  worker_ = std::make_unique<TMyThr>(*this, trial, std::move(worker_));
  worker_->Start();
}

void TDataMod::Abort() { breakProc(); }

void TDataMod::breakProc() {
  LogLine("breakProc(): Start procesu");
  AbortedProcess = ProcessId.load();
  ++Aborts;
  AbortRequested = true;
  endProc();
}

void TDataMod::endProc() { StopFlag = true; }

void TDataMod::Shutdown() {
  breakProc();
  WaitForWorker();
}

void TDataMod::SetStep(EngineStep Value) {
  Step = Value;
  StepStart = Now();
  LastSend = 0;
  FrameKey = -1;
  {
    std::lock_guard lock(Lock);
    RxLen = 0;
  }
  cards_.SetStatus(CurAddr, Value);
}

bool TDataMod::CheckTimeOut(uint32_t Limit, uint32_t Interval, EngineStep FailStep) {
  const uint32_t now = Now();
  if (Limit != 0 && static_cast<uint32_t>(now - StepStart) > Limit) {
    if (FailStep != kStepNone) SetStep(FailStep);
    return true;
  }
  if (Interval == 0) return false;
  return static_cast<uint32_t>(now - LastSend) < Interval;
}

void TDataMod::RestartTimers() {
  StepStart = Now();
  LastSend = StepStart;
}

void TDataMod::SetAppLine() { Comm.SetLine(kCardAppLine); }

void TDataMod::SetBootLine(TBaudRate Speed, bool Reopen) {
  if (Comm.BaudRate() == Speed && Comm.IsOpen() == Reopen) return;
  ClosePort();
  LineSettings line = kCardBootLine;
  line.Baud = Speed;
  Comm.SetLine(line);
  if (Reopen) OpenPort();
}

int TDataMod::CopyRx(uint8_t* Out) {
  std::lock_guard lock(Lock);
  std::memcpy(Out, RxBuf, static_cast<size_t>(RxLen));
  return RxLen;
}

void TDataMod::ClearRx() {
  std::lock_guard lock(Lock);
  RxLen = 0;
}

bool TDataMod::WaitBusQuiet(bool& Ask) {
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  bool events = false;
  const int addr = FindCardMessage(buf, len, events);
  if (addr >= 0 && len != 0) {
    if (static_cast<uint32_t>(Now() - LastSend) < kMessageAckGapMs) return false;
    LastSend = Now();
    StepStart = LastSend;
    if (events) EventsSeen |= static_cast<uint16_t>(1u << addr);
    if (Ask && events && !AbortRequested) {
      bool yes = false, later = false;
      // Not asked when the operator aborts while the question waits for the
      // window: that reads as a No, and the process as aborted.
      const bool asked = RunOnUi([&] {
        later = !Host.CanAskNow();
        if (!later) yes = Host.AskEventsQuestion();
      });
      if (asked && later) {
        // The front end has a question of its own open (the operator's
        // Abort asks first): the card's message stays unanswered and is
        // asked about at a later look, unless an Abort ends the process.
        if (!QuestionWaits) LogLine("the events question waits for the window's open question");
        QuestionWaits = true;
        Pause(kLookPauseMs);
        return false;
      }
      Ask = false;
      QuestionWaits = false;
      if (!yes) {
        // The card's stored events are never removed without consent: a No
        // ends the process as the operator's Abort does.
        if (asked) Declined = true;
        AbortRequested = true;
        endProc();
        return false;
      }
    }
    {
      std::lock_guard lock(Lock);
      std::memset(RxBuf, 0, sizeof RxBuf);
      RxLen = 0;
    }
    SendFrame(ByteString{static_cast<char>(addr), '!'});
    Pause(kSendPauseMs);
    return false;
  }
  Pause(kLookPauseMs);
  return static_cast<uint32_t>(Now() - StepStart) > kBusQuietMs;
}

void TDataMod::AdapterGone(EngineStep At) {
  // From identification to the reset into the application the card may be
  // in its boot loader, its memory cleared or half written.
  const bool inCard = At >= kStepIdentify && At <= kStepReset;
  const int addr = CurAddr;
  DisconnectedAt = inCard ? addr : -1;
  Disconnected = true;
  if (IsSearching(At)) {
    LogLine("the adapter was disconnected: the search ends");
  } else if (inCard) {
    LogLine("the adapter was disconnected while card " + std::to_string(addr) +
            " was being updated: the update ends");
    cards_.SetStatus(addr, kStepFailed);
  } else {
    LogLine("the adapter was disconnected between two cards: the update ends");
  }
  Comm.Close();
  RestOwed = true;
  // The process's own end, without touching the card's status.
  Step = IsSearching(At) ? kStepSearchEnd : kStepUpdateEnd;
  StepStart = Now();
  endProc();
}

EngineStep TDataMod::DispatchStep() {
  const EngineStep before = Step;
  // A port whose device has gone ends the process at once: nothing more can
  // reach a card, and every card after would only wait for its time-outs.
  if ((IsSearching(before) || IsUpdating(before)) && Comm.DeviceGone()) {
    AdapterGone(before);
    return Step;
  }
  switch (before) {
    case kStepFailed:
      ++CurAddr;
      SetStep(kStepNextCard);
      break;
    case kStepSearchQuiet:
      if (WaitBusQuiet(AskEvents)) {
        cards_.Clear();
        CurAddr = 0;
        SearchProgress = 0;
        ClearRx();
        SetStep(kStepSearchPass1);
      }
      break;
    case kStepSearchPass1:
      SearchByType();
      break;
    case kStepSearchPass2:
      szukajPoApli();
      break;
    case kStepSearchPass3:
      szukajPoBoot();
      break;
    case kStepSearchEnd:
      CurAddr = 0;
      Pause(kSearchEndPauseMs);
      endProc();
      break;
    case kStepNextCard:
      if (CurAddr >= kCardCount) {
        SetStep(kStepUpdateEnd);
        endProc();  // the worker reports the end and leaves its loop
      } else {
        if (cards_.Card(CurAddr).Selected == 1) {
          ClosePort();
          SetAppLine();
          OpenPort();
          SetStep(kStepIdentify);
        } else {
          ++CurAddr;
        }
      }
      break;
    case kStepIdentify:
      IdentifyCard();
      break;
    case kStepBootVersion:
      czytajWersjeBoota();
      break;
    case kStepClearing:
      czyszczeniePamieci();
      break;
    case kStepCleared:
      SetStep(kStepProgStart);
      break;
    case kStepProgStart:
      LineIndex = 0;
      LineAcks.Clear();
      cards_.SetLinesDone(CurAddr, 0);
      SetStep(kStepInvite);
      break;
    case kStepInvite:
      procZaproszeniWprog();
      break;
    case kStepLine:
      progLn();
      break;
    case kStepLineAcked:
      SetStep(kStepLine);
      break;
    case kStepReset:
      resetBootBrixIWejscieWAppli();
      break;
    case kStepAppLine:
      ClosePort();
      SetAppLine();
      OpenPort();
      SetStep(kStepQuiet);
      LastSend = Now();
      ClearRx();
      break;
    case kStepQuiet:
      if (WaitBusQuiet(AskEvents)) SetStep(kStepEvents);
      break;
    case kStepEvents:
      czyszczeniePamieciEv();
      break;
    case kStepEventsRemoved:
      SetStep(kStepQuietNext);
      break;
    case kStepQuietNext:
      if (WaitBusQuiet(AskEvents)) {
        ++CurAddr;
        SetStep(kStepNextCard);
      }
      break;
    default:
      break;
  }
  // A card whose stored events are to stay goes from 34 straight on to 36:
  // step 34 is neither shown nor left as the card's status.
  if (Step == kStepEvents && before != kStepEvents && !ClearEventsHere()) SetStep(kStepQuietNext);
  return Step;
}

bool TDataMod::ClearEventsHere() const {
  return cards_.Card(CurAddr).ClearEvents != 0;
}

}  // namespace velt
