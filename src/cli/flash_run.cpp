#include "cli/flash_run.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "cli/card_report.h"
#include "cli/card_choice.h"
#include "cli/events_question.h"
#include "cli/finish_command.h"
#include "cli/flash_history.h"
#include "cli/json_report.h"
#include "cli/log_file.h"
#include "cli/progress_printer.h"
#include "cli/run_advice.h"
#include "cli/search_progress.h"
#include "cli/stop_signal.h"
#include "engine/current_firmware.h"
#include "engine/data_mod.h"
#include "firmware/firmware.h"
#include "serial/adapter_latency.h"
#include "serial/comm64.h"
#include "serial/stored_settings.h"
#include "tools/terminal.h"

namespace velt::flash {

namespace {

class FlashRun {
 public:
  FlashRun(const Options& o, const std::optional<JsonImage>& image, std::shared_ptr<const FirmwareImage> firmware,
           const BusShare& share)
      : o_(o),
        share_(share),
        out_(share.Output ? *share.Output : direct_),
        image_(image),
        firmware_(std::move(firmware)),
        lines_(firmware_ ? firmware_->Records.size() : 0),
        comm_(ui_),
        dm_(comm_, ui_, host_),
        progress_(dm_, out_, o.json, lines_),
        search_(out_, o.json),
        history_(o.history) {
    host_.SetEngine(&dm_);
    // A search removes nothing: it goes on as after a Yes, acknowledging the
    // cards' messages. A question on the terminal starts on a line of its own.
    AnswerEventsQuestion(
        host_, o.command == "search" ? HeadlessHost::Answer::Yes : o.answer, share.Answer,
        [this] {
          progress_.EndLine();
          search_.EndLine();
          out_.Hold();
        },
        [this] { out_.Release(); });
    // The port's stored settings, as the window's data module has them; each
    // process then sets the cards' line settings itself.
    comm_.DeviceName = o.port;
    ApplyStoredSettings(comm_);
    host_.OnState = [this](EngineStep n) {
      if (updating_) progress_.OnState(n);
      if (updating_) history_.Working(dm_.Progress().CurAddr);
    };
    // The command given for a card repeats the run's image and answer: run
    // as printed, it writes what this run would have.
    progress_.NextStep = [this](int a, EngineStep step) { return FailureNextStep(step, FinishCommand(o_, {a})); };
    // The engine reads back the versions of the cards it left updated, on
    // its worker once the update's steps have ended; this front end tells
    // each answer.
    host_.OnUpdateEnded = [this](const UpdateEnd& end) { return UpdateEnded(end); };
    host_.OnVersionRead = [this](int a, const std::optional<AppVersion>& v) { VersionRead(a, v); };
  }

  // The log file of --log, if any; exit code 2 when it cannot be written.
  int OpenLog() {
    if (share_.Log) {
      host_.OnLog = [this](const std::string& line) { share_.Log->Write(share_.LogTag + line); };
      return kOk;
    }
    if (o_.log.empty()) return kOk;
    std::string why;
    if (!log_.Open(o_.log, why)) {
      const std::string error = o_.log + ": cannot be written: " + why;
      Say(error);
      EndEarly("log error", error);
      return kUsage;
    }
    host_.OnLog = [this](const std::string& line) { log_.Write(line); };
    return kOk;
  }

  int TrialOpen() {
    if (comm_.Open()) {
      comm_.Close();
      if (const std::string note = SlowAdapterNote(o_.port, ReadAdapterLatency(o_.port)); !note.empty())
        Say("note: " + note);
      SleepMs(kPortRestMs);  // as after every closing
      return kOk;
    }
    Say(comm_.LastOpenError());
    EndEarly("port error", comm_.LastOpenError());
    return kNoPort;
  }

  // Runs a process to its end and tells how it ended.
  ProcessEnd Process(EngineStep mode) {
    updating_ = mode == kModeUpdate;
    readBackEnd_.reset();
    host_.BeginProcess();
    if (updating_) history_.UpdateBegins(o_.port, image_, *firmware_, dm_.Cards().Snapshot());
    if (!(updating_ ? dm_.StartUpdate(o_.port, firmware_) : dm_.StartSearch(o_.port))) {
      Say(comm_.LastOpenError());
      return end_ = ProcessEnd::NotStarted;
    }
    bool readBackStopped = false;
    while (dm_.Busy()) {
      ui_.PumpUntil([&] { return !dm_.Busy() || (StopSignal() != 0 && !readBackStopped); }, 250);
      if (StopSignal() != 0 && !readBackStopped) {
        if (!readBackEnd_) {
          Abort();
          return end_ = ProcessEnd::Interrupted;
        }
        // The update has ended: a signal now only cuts its read-back short.
        dm_.Abort();
        readBackStopped = true;
      }
      if (readBackEnd_) continue;  // the progress line has been ended
      if (updating_)
        progress_.Show(false);
      else
        search_.Show(dm_.Progress().Step, dm_.Progress().CurAddr);
    }
    ui_.Pump();
    progress_.EndLine();
    search_.EndLine();
    const ProcessRecord last = dm_.LastProcess();
    NoteEcho(last);
    if (!updating_) eventsCards_ = last.CardsWithEvents;
    // Only the engine's end state is success: a worker that ended otherwise
    // left its process half done.
    end_ = readBackEnd_ ? *readBackEnd_ : last.Ending;
    if (end_ == ProcessEnd::Broken) {
      Say(std::string("the ") + (mode == kModeUpdate ? "update" : "search") + " stopped in step " +
          std::to_string(static_cast<int>(dm_.Progress().Step)) + " before its end (a failure inside the engine)");
    }
    return end_;
  }

  void ChooseCards() {
    if (o_.cardsGiven) flash::ChooseCards(dm_.Cards(), o_.cards);
  }

  // --skip-current: the ticked cards that run the image's firmware already
  // are left out, each named.
  void SkipCurrent() {
    if (!o_.skipCurrent) return;
    const std::string version = ImageVersion();
    if (version.empty()) {
      Warn("the image does not tell its firmware's version: --skip-current leaves no card out");
      return;
    }
    alreadyCurrent_ = LeaveOutCurrent(dm_.Cards(), version);
    for (int a = 0; a < kCardCount; ++a)
      if ((alreadyCurrent_ >> a) & 1)
        Note("card " + std::to_string(a) + " already runs the image's firmware " + version + ": left out");
  }
  // Every card --skip-current looked at runs the image's firmware.
  bool OnlyCurrentLeft() const { return alreadyCurrent_ != 0 && Selected() == 0; }

  int Selected() const {
    int n = 0;
    for (const TCard& c : dm_.Cards().Snapshot()) n += c.Present && c.Selected;
    return n;
  }

  // Each card the update left updated is asked for its version (after a
  // process stopped early too: the cards written before it), on the
  // engine's worker once the update's steps have ended; one that reports
  // another version than the image's is named on stderr. Told on this
  // thread, when the steps have ended.
  bool UpdateEnded(const UpdateEnd& end) {
    if (!updating_) return false;
    readBackEnd_ = end.How;
    progress_.EndLine();
    if (end.ReadBack != 0 && !o_.json) out_.Out("reading the versions back ...\n");
    return true;
  }

  void VersionRead(int a, const std::optional<AppVersion>& v) {
    ReadBack& read = readBacks_[static_cast<size_t>(a)];
    read.Asked = true;
    read.Reported = v;
    history_.ReadBack(a, v);
    const std::string imageVersion = image_ ? image_->CardVersion : "";
    if (ReadBackDiffers(read, imageVersion))
      Warn(OtherVersionWarning(a, *read.Reported, imageVersion));
    else if (!read.Reported)
      Warn("card " + std::to_string(a) + " did not answer when asked for its version");
  }

  // True when the search found a card of any kind.
  bool AnyCardFound() const {
    for (const TCard& c : dm_.Cards().Snapshot())
      if (c.Present) return true;
    return false;
  }

  // Each card found only in its boot loader and left unwritten is named,
  // with the command that writes it, and finishes the cards the update left
  // to do.
  void WarnLeftWithoutFirmware() {
    const std::vector<int> left = ToFinish();
    for (int a : WithoutFirmware()) {
      std::vector<int> with = left;
      with.insert(std::lower_bound(with.begin(), with.end(), a), a);
      Warn(NoFirmwareWarning(a, FinishCommand(o_, with)));
    }
  }

  // The cards the run leaves to do, said to the output: those the update
  // did not leave updated (none before one) and those found without
  // firmware and not written, as the finish commands name them.
  void ReportLeft() {
    const std::vector<int> left = ToFinish(), without = WithoutFirmware();
    std::vector<int> all;
    std::set_union(left.begin(), left.end(), without.begin(), without.end(), std::back_inserter(all));
    if (!all.empty()) out_.LeftToDo(all);
  }

  // The update's record appended to the history; a warning when it cannot
  // be, and the run goes on.
  void RecordHistory() {
    const std::string why = history_.UpdateEnded(end_, dm_.LastProcess().Outcomes, progress_.LastStage());
    if (!why.empty()) Warn(why);
  }

  void ClearStatuses() { dm_.Cards().ClearStatuses(); }
  // Not every ticked card was left updated.
  bool AnyNotUpdated() const { return !EveryTickedCardUpdated(dm_.LastProcess().Outcomes); }
  std::string EndMessage() const { return host_.EndMessage(); }
  std::string OpenError() const { return comm_.LastOpenError(); }
  int InProgress() const { return Outcome().InProgress; }

  // The selected cards that the update has not left updated: the one in
  // progress, the failed ones and those it did not reach.
  std::vector<int> ToFinish() const {
    const CardOutcomes outcomes = dm_.LastProcess().Outcomes;
    std::vector<int> out;
    for (int a = 0; a < kCardCount; ++a) {
      const CardOutcome& o = outcomes[static_cast<size_t>(a)];
      if (o.Result != CardResult::NotTicked && !o.IsUpdated()) out.push_back(a);
    }
    return out;
  }

  void PrintTable(bool afterUpdate) {
    if (o_.json) return;
    const UpdateOutcome outcome = Outcome();
    out_.Out(CardReport(dm_.Cards().Snapshot(), afterUpdate ? &outcome : nullptr, ImageVersion()) +
             (afterUpdate ? "" : EventsLine(eventsCards_)));
  }

  // The run has ended with result; error: what ended it early, as stderr
  // said it (empty for none). The report with --json.
  void End(const char* result, const std::string& error = "") {
    out_.Ended(result, error);
    if (!o_.json) return;
    const UpdateOutcome outcome = Outcome();
    out_.Json(JsonReport({o_.command, o_.port, result, host_.EndMessage(), error, image_, eventsCards_},
                         dm_.Cards().Snapshot(), o_.command == "update" ? &outcome : nullptr, lines_, warnings_));
  }

  // The run has ended before any card was reached.
  void EndEarly(const char* result, const std::string& error) {
    out_.Ended(result, error);
    if (o_.json) out_.Json(JsonError({o_.command, o_.port, result, "", error, image_}));
  }

  // A message on stderr: "velt-flash: " and Text, ending its line.
  void Say(const std::string& Text) {
    out_.Err("velt-flash: " + Text + (Text.ends_with('\n') ? "" : "\n"));
  }

  // A line of the report on stdout (not with --json).
  void Tell(const std::string& Text) {
    if (!o_.json) out_.Out(Text + "\n");
  }

 private:
  std::string ImageVersion() const { return image_ ? image_->CardVersion : ""; }

  // A note on stderr.
  void Note(const std::string& Text) { Say(Text); }

  // A warning on stderr, kept for the JSON report.
  void Warn(const std::string& Text) {
    Say("warning: " + Text);
    warnings_.push_back(Text);
  }

  // The cards found only in their boot loader and not written, in order.
  std::vector<int> WithoutFirmware() const {
    const TCards cards = dm_.Cards().Snapshot();
    std::vector<int> out;
    for (int a = 0; a < kCardCount; ++a)
      if (LeftWithoutFirmware(cards[static_cast<size_t>(a)])) out.push_back(a);
    return out;
  }

  // What the update made of each card: the engine's outcomes.
  UpdateOutcome Outcome() const {
    const ProcessRecord last = dm_.LastProcess();
    const int inProgress =
        end_ == ProcessEnd::Disconnected ? last.DisconnectedCard : CardInProgress(dm_.Progress().CurAddr, end_);
    return {last.Outcomes, inProgress, progress_.LastStage(), readBacks_, ImageVersion(), lines_, alreadyCurrent_};
  }

  // An adapter that echoes is named once, after the process that found it.
  void NoteEcho(const ProcessRecord& Last) {
    if (echoNoted_ || !Last.AdapterEchoes) return;
    echoNoted_ = true;
    Say(std::string("note: ") + kEchoFoundNote);
  }

  void Abort() {
    // As the window's Abort: stop the engine, close the port.
    dm_.Abort();
    dm_.WaitForWorker();
    progress_.EndLine();
    search_.EndLine();
  }

  const Options& o_;
  const BusShare share_;
  DirectOutput direct_;
  BusOutput& out_;
  const std::optional<JsonImage> image_;
  const std::shared_ptr<const FirmwareImage> firmware_;  // none for a search
  const size_t lines_;                                   // its program lines
  QueueUiThread ui_;
  TComm64 comm_;
  HeadlessHost host_;
  TDataMod dm_;
  ProgressPrinter progress_;
  SearchPrinter search_;
  LogFile log_;
  bool updating_ = false;
  bool echoNoted_ = false;
  std::array<ReadBack, kCardCount> readBacks_;
  ProcessEnd end_ = ProcessEnd::NotStarted;
  // How the update had ended when its read-back began (none: it has not).
  std::optional<ProcessEnd> readBackEnd_;
  uint16_t eventsCards_ = 0;  // the cards whose messages told of stored events in the search
  uint16_t alreadyCurrent_ = 0;  // the cards --skip-current left out
  std::vector<std::string> warnings_;
  FlashHistory history_;
};

}  // namespace

std::string AbortedText(const Options& o, int InProgress, const std::vector<int>& ToFinish) {
  std::string text;
  if (InProgress < 0) {
    text = "aborted between two cards; each card updated so far is complete";
  } else {
    text = "aborted while card " + std::to_string(InProgress) + " was being updated; it may hold no firmware now";
  }
  if (ToFinish.empty()) return text;
  text += ". Finish the update with:\n  " + FinishCommand(o, ToFinish);
  if (InProgress >= 0) text += "\n(a card left without firmware answers in its boot loader, and the search finds it there)";
  return text;
}

std::string DisconnectedText(const Options& o, int InProgress, const std::vector<int>& ToFinish) {
  std::string text = "the adapter was disconnected";
  if (InProgress >= 0) {
    const std::string n = std::to_string(InProgress);
    text += " while card " + n + " was being updated; card " + n +
            " may hold no firmware now (such a card answers only in its boot loader, where the search finds it)";
  } else {
    text += " between two cards; each card updated so far is complete";
  }
  if (ToFinish.empty()) return text + ".\nReconnect the adapter; no selected card is left to update.";
  return text + ".\nReconnect the adapter, then finish the update with:\n  " + FinishCommand(o, ToFinish);
}

int RunOnBus(const Options& o, const std::optional<JsonImage>& image, std::shared_ptr<const FirmwareImage> firmware,
             const BusShare& share) {
  CatchStopSignals();
  FlashRun run(o, image, std::move(firmware), share);
  if (int rc = run.OpenLog()) return rc;
  if (int rc = run.TrialOpen()) return rc;
  run.Tell("searching " + o.port + " ...");
  switch (run.Process(kModeSearch)) {
    case ProcessEnd::Completed:
      break;
    case ProcessEnd::NotStarted:
      run.End("port error", run.OpenError());
      return kNoPort;
    case ProcessEnd::Interrupted: {
      // The search only asks and acknowledges: no card has been changed.
      run.Say("search stopped (" + StopName() + "); no card was changed");
      run.End("aborted", "interrupted");
      return 128 + StopSignal();
    }
    case ProcessEnd::Declined: {
      const std::string why = EventsStopText(true, CannotBeAsked(o.answer));
      run.Say(why);
      run.End("stopped", why);
      return kCardFailed;
    }
    case ProcessEnd::Broken:
      run.End("failed", "the search stopped before its end");
      return kCardFailed;
    case ProcessEnd::Disconnected: {
      const std::string why = "the adapter was disconnected during the search";
      run.Say(why + ". Reconnect it, then run the command again.");
      run.End("port lost", why);
      return kNoPort;
    }
  }
  run.ClearStatuses();
  if (!run.AnyCardFound()) {
    const std::string why = NoCardError(o.port);
    run.Say(why + ". " + NoCardChecklist());
    run.End("no card answered", why);
    return kCardFailed;
  }
  if (o.command == "search") {
    run.PrintTable(false);
    run.End("searched");
    return kOk;
  }

  run.ChooseCards();
  run.SkipCurrent();
  run.PrintTable(false);
  if (run.OnlyCurrentLeft()) {
    run.WarnLeftWithoutFirmware();
    run.ReportLeft();
    run.Tell("every card selected already runs the image's firmware: nothing to update");
    run.End(kAlreadyCurrentWord);
    return kOk;
  }
  if (run.Selected() == 0) {
    run.WarnLeftWithoutFirmware();
    run.ReportLeft();
    run.Say("no card to update");
    run.End("nothing to update", "no card to update");
    return kCardFailed;
  }
  const ProcessEnd end = run.Process(kModeUpdate);
  run.RecordHistory();
  if (end == ProcessEnd::NotStarted) {
    run.End("port error", run.OpenError());
    return kNoPort;
  }
  run.ReportLeft();
  if (end == ProcessEnd::Interrupted)
    run.Say("update stopped (" + StopName() + "): " + AbortedText(o, run.InProgress(), run.ToFinish()));
  if (end == ProcessEnd::Disconnected) {
    run.PrintTable(true);
    run.Say(DisconnectedText(o, run.InProgress(), run.ToFinish()));
    run.End("port lost", "the adapter was disconnected");
    return kNoPort;
  }
  if (end == ProcessEnd::Declined) run.Say(EventsStopText(false, CannotBeAsked(o.answer)));
  run.WarnLeftWithoutFirmware();
  run.PrintTable(true);
  if (end == ProcessEnd::Completed) run.Tell(run.EndMessage());
  const bool failed = run.AnyNotUpdated();
  if (end == ProcessEnd::Completed && failed) {
    if (const std::vector<int> left = run.ToFinish(); !left.empty())
      run.Say("once the causes are dealt with, finish the update with:\n  " + FinishCommand(o, left));
  }
  switch (end) {
    case ProcessEnd::Interrupted:
      run.End("aborted");
      return 128 + StopSignal();
    case ProcessEnd::Declined:
      run.End("stopped");
      return kCardFailed;
    case ProcessEnd::Completed:
      run.End(failed ? "failed" : "updated");
      return failed ? kCardFailed : kOk;
    default:
      run.End("failed");
      return kCardFailed;
  }
}

}  // namespace velt::flash
