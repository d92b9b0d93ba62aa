#include "app/model/window_controller.h"

#include <algorithm>

#include "app/model/about_lines.h"
#include "app/model/command_line.h"
#include "app/model/window_states.h"
#include "app/model/window_texts.h"
#include "engine/steps.h"
#include "engine/current_firmware.h"
#include "firmware/image_info.h"
#include "serial/adapter_latency.h"
#include "tools/files.h"
#include "tools/trimmed.h"

namespace velt {

namespace {
// The pause before a queued message is shown.
constexpr int kMessagePauseMs = 100;

}  // namespace

WindowController::WindowController(WindowView& View, UiThread& Ui, std::span<const uint8_t> BuiltIn, Clock& Clk)
    : view_(View),
      firmware_(std::make_unique<TFirmWare>(*this, BuiltIn)),
      builtIn_(BuiltIn),
      data_(Ui, *this, Clk) {}

WindowController::~WindowController() {
  data_.Engine.Shutdown();
  history_.WriteWaiting();
  data_.Comm.Close();
}

bool WindowController::FormCreate(const std::vector<std::string>& Args) {
  model_.DropPendingMessage();
  const CommandLine cl = ParseCommandLine(Args);
  preselectPort_ = cl.PortName;
  if (!cl.NotAFile.empty()) {
    ShowBox(UnusableFileMessage(cl.NotAFile, PathExists(cl.NotAFile)));
    return false;
  }
  // An image that does not load is named with why, never a silent end.
  imageMessage_.reset();
  loadingImage_ = true;
  bool loaded = false;
  try {
    loaded = firmware_->LoadImage(cl.FirmwareFile);
  } catch (const std::exception& e) {
    loadingImage_ = false;
    ShowBox(ImageRefusedMessage("", cl.FirmwareFile, e.what()));
    return false;
  }
  loadingImage_ = false;
  if (!loaded) {
    ShowBox(ImageRefusedMessage(imageMessage_.value_or(""), cl.FirmwareFile, firmware_->Refusal()));
    return false;
  }
  firmware_->GetHeader(header_);
  image_ = firmware_->Image();
  imageCardVersion_ = CardVersionOf(image_->Records);
  model_.Grid().SetImageVersion(imageCardVersion_);
  imageSha256_ = history::ImageSha256(*image_, builtIn_);
  const CivilDate d = DateTimeToCivil(UnixToDateTime(BuildSeconds(header_)));
  view_.ShowImageText(
      ImageStatusText(header_.Version, view_.ShortDate(d.Year, d.Month, d.Day), header_.Source != 0, header_.FileName));
  model_.AssignState(kStateReset);
  return true;
}

void WindowController::FormShow() {
  SetCaptions();
  SetState(kStateReady);
  if (preselectPort_.empty()) return;
  // The port named on the command line, as if the operator had picked it;
  // one that did not open is said at once, not only when Search is pressed.
  const std::string device = PortDevicePath(preselectPort_);
  view_.ShowPortPicked(device);
  commandLineTrial_ = device;
  ComboBox1Change(device);
}

void WindowController::SetCaptions() {
  SetState(kStateReset);
  view_.ShowCaptions(WindowCaptions(header_.Version));
}

void WindowController::SetState(EngineStep N) {
  history_.Working(data_.Engine.Progress().CurAddr);
  SetState(static_cast<uint8_t>(N));
}

void WindowController::SetState(uint8_t N) {
  // How the process ended matters to the states that end it (asked there
  // only: a program line's state comes every few milliseconds). A No to the
  // events question stops the update here, before the engine has heard the
  // answer.
  if (N == kStateStopped || N == kStepSearchEnd || N >= kStepUpdateEnd) {
    const ProcessRecord last = data_.Engine.LastProcess();
    model_.ProcessEndedBy(declining_ ? ProcessEnd::Declined : last.Ending, last.DisconnectedCard);
  }
  Apply(model_.SetState(N, Snapshot()));
  // The question whether to stop a process does not outlive it: the
  // process's own message follows once it has closed.
  if (terminateOpen_ && !model_.ProcessRunning()) view_.CloseQuestion();
}

// Once an update's steps have ended (it may have gone a step on after the
// window showed it stopped), each card shows the outcome the engine
// decided; the worker then asks the cards it left updated for their
// version, as the search asks: their version cells show what they answer,
// as the answers come.
bool WindowController::UpdateEnded(const UpdateEnd& End) {
  std::array<std::string, kCardCount> stages;
  for (int a = 0; a < kCardCount; ++a) stages[static_cast<size_t>(a)] = model_.Grid().ShownStateText(a);
  history_.UpdateEnded(End, stages);
  model_.Grid().RecordOutcomes(End.Outcomes);
  view_.RepaintCards(true);
  return true;
}

void WindowController::VersionReadBack(int Addr, const std::optional<AppVersion>& Version) {
  // The update's record is written after the last answer: its lines come
  // after this card's.
  struct Recorded {
    WindowHistory& h;
    int a;
    const std::optional<AppVersion>& v;
    ~Recorded() { h.VersionReadBack(a, v); }
  } recorded{history_, Addr, Version};
  if (!Version) {
    LogLine("Card " + std::to_string(Addr) + " did not answer when asked for its version after its update");
    return;
  }
  model_.Grid().RecordReadBack(Addr, *Version);
  view_.RepaintCards(true);
  // Named as velt-flash names it: in the log, and in a box of its own.
  if (OtherThanImage(*Version, imageCardVersion_)) {
    std::string warning = OtherVersionWarning(Addr, *Version, imageCardVersion_) + ".";
    warning[0] = 'C';
    LogLine(warning);
    model_.QueueMessage(warning);
    ShowPendingSoon();
  }
}

void WindowController::Apply(const StateActions& A) {
  struct Sync {
    WindowController* c;
    ~Sync() {
      // Also when an action fails: the controls follow, the table is redrawn.
      c->view_.ShowEnabled(c->model_.Enabled());
      c->view_.RepaintCards(false);
      c->ShowPendingSoon();
    }
  } sync{this};
  if (A.ClearStatuses) data_.Engine.Cards().ClearStatuses();
  if (A.Timer1 == ElapsedTimer::Stop) StopElapsedTimer();
  if (A.Timer1 == ElapsedTimer::Start) StartElapsedTimer();
  if (A.FillPortList) view_.ShowPortList(PortItems(), kNoPortText);
  if (A.ClearElapsedText) view_.ShowElapsedText("");
  if (A.HideSearchPanel) view_.ShowSearchPanel(false);
}

// A queued message is shown once the events now waiting have run and a short
// pause has passed (a window just shown is active by then): never inside a
// state the engine's worker waits on.
void WindowController::ShowPendingSoon() {
  if (model_.PendingMessage().empty() || showQueued_ || boxOpen_) return;
  showQueued_ = true;
  view_.Later(
      [this] {
        showQueued_ = false;
        ShowPendingMessage();
      },
      kMessagePauseMs);
}

void WindowController::ShowPendingMessage() {
  if (model_.PendingMessage().empty() || boxOpen_) return;
  const std::string text = model_.TakePendingMessage();
  // What comes while the box is open (a version read back) follows it.
  ShowBox(text);
}

void WindowController::ShowBox(const std::string& Text) {
  if (Text.empty()) return;
  boxOpen_ = true;
  view_.Message(Text);
  boxOpen_ = false;
  ShowPendingSoon();
}

bool WindowController::AskBox(const std::string& Text) {
  boxOpen_ = true;
  const bool yes = view_.Question(Text);
  boxOpen_ = false;
  ShowPendingSoon();
  return yes;
}

std::vector<PortItem> WindowController::PortItems() const {
  std::vector<PortItem> items;
  for (const PortInfo& p : PortLister())
    items.push_back({p.Path, p.Description.empty() ? p.Path : p.Path + "  " + p.Description});
  return items;
}

void WindowController::RefreshPortList() { view_.RefreshPortList(PortItems()); }

void WindowController::ComboBox1Change(const std::optional<std::string>& Picked) {
  for (const std::string& l : model_.PortChanging()) LogLine(l);
  if (Picked) TryPort(*Picked);
}

void WindowController::TypedPortEntered(const std::string& Text, bool ItemsText) {
  const std::string device = Trimmed(Text);
  // An item's own text was tried when it was picked.
  if (device.empty() || device == kNoPortText || ItemsText) return;
  TryPort(device);
}

// The trial opening runs on the engine's worker (open, close, rest); its
// result comes back here, on the UI thread.
void WindowController::TryPort(const std::string& Device) {
  for (const std::string& l : model_.PortPicked(Device)) LogLine(l);
  data_.Engine.StartPortTrial(Device);
}

void WindowController::PortTried(const std::string& Device, bool Opened) {
  const bool commandLine = Device == commandLineTrial_;
  if (commandLine) commandLineTrial_.clear();
  // A port picked since is tried after it and told then.
  if (Device != model_.PortName()) return;
  for (const std::string& l : model_.PortTried(Opened)) LogLine(l);
  if (!Opened) LogLine(data_.Comm.LastOpenError());
  if (Opened)
    for (const std::string& l : model_.AdapterLatencyRead(ReadAdapterLatency(Device))) LogLine(l);
  // The port named on the command line that did not open is said at once,
  // not only when Search is pressed.
  if (commandLine && !Opened) {
    model_.CommandLinePortFailed(data_.Comm.LastOpenError());
    ShowPendingSoon();
  }
}

void WindowController::ButSzukajClick() {
  std::string message;
  const SearchPress press = model_.SearchPressed(message);
  ShowBox(message);
  if (press != SearchPress::Start) return;
  beforeStart_ = model_;
  history_.WriteWaiting();
  SetState(kModeSearch);
  data_.Engine.StartSearch(model_.PortName());
}

void WindowController::ButProgClick() {
  // "Skip current": the ticked cards that run the image's firmware already
  // are left out (unticked), each named in the log.
  uint16_t current = 0;
  if (model_.SkipCurrent() && !model_.ProcessRunning()) {
    current = LeaveOutCurrent(data_.Engine.Cards(), imageCardVersion_);
    for (int a = 0; a < kCardCount; ++a)
      if ((current >> a) & 1)
        LogLine("Card " + std::to_string(a) + " already runs the image's firmware " + imageCardVersion_ +
                ": left out");
    if (current != 0) view_.RepaintCards(true);
  }
  std::string message;
  const UpdatePress press = model_.UpdatePressed(message, Snapshot());
  if (press == UpdatePress::Refuse) ShowBox(current != 0 && message == kNothingTickedMessage ? kAllCurrentMessage : message);
  if (press != UpdatePress::Start) return;
  beforeStart_ = model_;
  history_.UpdateBegins(model_.PortName(), history::AdapterOf(model_.PortName(), PortLister()), *image_, imageSha256_,
                        Snapshot());
  SetState(kModeUpdate);
  data_.Engine.StartUpdate(model_.PortName(), image_);
}

void WindowController::ProcessNotStarted() {
  if (beforeStart_) model_ = *beforeStart_;
  beforeStart_.reset();
  view_.ShowSearchPanel(false);
  view_.ShowEnabled(model_.Enabled());
  view_.RepaintCards(true);
  // A "Terminate updating?" asked meanwhile has no process left to stop; the
  // reason waits for any box still open (this runs inside the worker's wait
  // on this thread, which a box must not hold).
  if (terminateOpen_) view_.CloseQuestion();
  model_.QueueMessage(PortNotOpenMessage(model_.PortName(), data_.Comm.LastOpenError()));
  ShowPendingSoon();
}

void WindowController::StopPath(bool AbortEngine) {
  model_.HideSearchPanel();
  view_.ShowSearchPanel(false);
  // Only tells the process to stop: its worker closes and rests the port.
  if (AbortEngine) data_.Engine.Abort();
  SetState(kStateStopped);
}

void WindowController::ButStopClick() {
  switch (model_.AbortPressed()) {
    case AbortPress::Reset:
      SetCaptions();
      SetState(kStateReady);
      break;
    case AbortPress::Stop:
      StopPath();
      break;
    case AbortPress::AskThenStop: {
      terminateOpen_ = true;
      const bool yes = AskBox(kTerminateQuestion);
      terminateOpen_ = false;
      // A Yes that came as the process ended (the box closing with it)
      // stops nothing.
      if (yes && model_.AbortPressed() == AbortPress::AskThenStop) StopPath();
      break;
    }
    case AbortPress::Nothing:
      break;
  }
}

void WindowController::ButDodajClick(int Addr) {
  if (!model_.AddPressed(Addr, Snapshot()).Added) return;
  data_.Engine.Cards().AddByHand(Addr);
  view_.ShowEnabled(model_.Enabled());
  view_.RepaintCards(true);
}

void WindowController::StartElapsedTimer() {
  if (elapsedRunning_) return;
  startTime_ = std::chrono::steady_clock::now();
  elapsedRunning_ = true;
  view_.StartElapsedTimer();
}

void WindowController::StopElapsedTimer() {
  elapsedRunning_ = false;
  view_.StopElapsedTimer();
}

void WindowController::Timer1Timer() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTime_).count();
  view_.ShowElapsedText(ElapsedText(seconds));
}

void WindowController::Timer2Timer() {
  const SearchPanelTick t = model_.Timer2Tick();
  if (t.Show) {
    view_.ShowSearchProgress(0);
    view_.ShowSearchPanel(true);
  }
  if (t.Hide) view_.ShowSearchPanel(false);
  if (t.ReadProgress) view_.ShowSearchProgress(WindowModel::SearchBarPosition(data_.Engine.Progress().SearchProgress));
}

CellLook WindowController::Cell(int Col, int Row, const TCards& Cards) {
  CellLook look = model_.Grid().Cell(Col, Row, Cards, image_ ? image_->Records.size() : 0);
  if (look.NewStatusText) model_.Grid().RememberStateText(model_.Grid().Address(Row), *look.NewStatusText);
  return look;
}

void WindowController::CellPressed(int Col, int Row) {
  const int addr = model_.Grid().Toggled(Col, Row, Snapshot(), model_.ClicksAllowed());
  if (addr >= 0 && data_.Engine.Cards().ToggleTick(addr)) view_.RepaintCards(true);
}

void WindowController::TableFocused() {
  model_.Grid().EnsureCurrent();
  view_.RepaintCards(true);
}

void WindowController::TableKeyDown(TableKey Key, int PageRows) {
  CardGridModel& grid = model_.Grid();
  grid.EnsureCurrent();
  const int page = std::max(1, PageRows);
  switch (Key) {
    case TableKey::Space:
      if (grid.CurrentRow() > 0) CellPressed(0, grid.CurrentRow());
      return;
    case TableKey::Up: grid.MoveCurrent(-1); break;
    case TableKey::Down: grid.MoveCurrent(1); break;
    case TableKey::PageUp: grid.MoveCurrent(-page); break;
    case TableKey::PageDown: grid.MoveCurrent(page); break;
    case TableKey::Home: grid.MoveCurrent(-CardGridModel::kRows); break;
    case TableKey::End: grid.MoveCurrent(CardGridModel::kRows); break;
  }
  view_.RepaintCards(true);
}

bool WindowController::ListFoundCards() {
  data_.Engine.Cards().ClearStatuses();
  return model_.Grid().ListFoundCards(Snapshot());
}

void WindowController::LogLine(const std::string& Line) { view_.ShowLogLine(Line); }

bool WindowController::AskEventsQuestion() {
  const bool yes = AskBox(kEventsQuestion);
  // No: the engine ends the process itself as after an Abort; the window
  // shows it so before the engine goes on (and tells how the update ended).
  if (!yes) {
    declining_ = true;
    StopPath(false);
    declining_ = false;
  }
  return yes;
}

void WindowController::ShowMessage(const std::string& Text) {
  // The loader's own box is shown once it has said why, with the file.
  if (loadingImage_) {
    imageMessage_ = Text;
    return;
  }
  ShowBox(Text);
}

}  // namespace velt
