/*
 * Gathers one update run into a Record. Begin stores the facts of the run and the cards as they
 * were, Working is told which card is being worked on and adds up its time, ReadBack notes
 * versions, and Finish joins all this with the engine's outcomes. The arrays for times and
 * versions are indexed by card address. ImageOf, AdapterOf and ImageSha256 prepare entries of the
 * kind Begin takes.
 */
#include "history/run_recorder.h"

#include <filesystem>
#include <system_error>

#include "cli/build_dates.h"
#include "engine/app_version.h"
#include "firmware/image_info.h"
#include "history/card_words.h"
#include "velt_version.h"
#include "tools/files.h"
#include "tools/locked_append.h"
#include "tools/sha256.h"

namespace velt::history {

// Rounds down to whole seconds, so 19:07:14.9 is written as 19:07:14.
std::string IsoUtc(WallClock::time_point T) {
  return cli::IsoDate(std::chrono::floor<std::chrono::seconds>(T).time_since_epoch().count());
}

// For an image from a file, the file is read again here, so the hash is of its content at this
// moment. It is empty when the file cannot be read.
std::string ImageSha256(const FirmwareImage& Image, std::span<const uint8_t> BuiltIn) {
  if (Image.Header.Source != 0) return Sha256Hex(BuiltIn);
  std::vector<uint8_t> bytes;
  std::string why;
  if (ReadFileAtMost(Image.Header.FileName, kMaxImageFileSize, bytes, why) != ReadResult::Read) return "";
  return Sha256Hex(bytes);
}

ImageEntry ImageOf(const FirmwareImage& Image, std::string Sha256) {
  const TFirmHeader& h = Image.Header;
  ImageEntry e;
  e.BuiltIn = h.Source != 0;
  // Only the file's name is kept, not its folder.
  e.File = e.BuiltIn ? "" : std::filesystem::path(h.FileName).filename().string();
  e.Sha256 = std::move(Sha256);
  e.HeaderVersion = h.Version;
  if (const std::optional<int64_t> s = BuildTimeSeconds(h.DateText)) e.BuildDate = cli::IsoDate(*s);
  e.FirmwareVersion = CardVersionOf(Image.Records);
  e.Lines = Image.Records.size();
  return e;
}

AdapterEntry AdapterOf(const std::string& Port, const std::vector<PortInfo>& Ports) {
  std::error_code ec;
  // Follows links, so a by-id link and the device it points to compare equal. If this fails, only
  // the plain comparisons of the names count.
  const std::filesystem::path device = std::filesystem::weakly_canonical(Port, ec);
  for (const PortInfo& p : Ports) {
    bool same = p.Path == Port || (!p.ById.empty() && p.ById == Port);
    if (!same && !ec) {
      std::error_code ec2;
      // ec2 is tested after the call that sets it; a failed lookup is no match.
      same = std::filesystem::weakly_canonical(p.Path, ec2) == device && !ec2;
    }
    if (same) return {p.ById, p.Serial, p.Description};
  }
  return {};
}

// Resets the whole object first, so no times or versions of an earlier run remain.
void RunRecorder::Begin(std::string Program, std::string Port, AdapterEntry Adapter, ImageEntry Image,
                        const TCards& Cards, WallClock::time_point Now) {
  *this = RunRecorder();
  begun_ = true;
  record_.Start = IsoUtc(Now);
  record_.Program = std::move(Program);
  record_.ProgramVersion = kProjectVersion;
  record_.Computer = ComputerName();
  record_.Port = std::move(Port);
  record_.Adapter = std::move(Adapter);
  record_.Image = std::move(Image);
  before_ = Cards;
  since_ = Now;
}

// Books the time since the last change to the card worked on until now. Card 3 from second 10 to
// 14.5 gains 4.5; coming back to it later adds more. An address that is no card's becomes -1,
// which stops the count.
void RunRecorder::Working(int Addr, WallClock::time_point Now) {
  if (!IsCardAddress(Addr)) Addr = -1;
  if (Addr == current_) return;
  if (current_ >= 0) seconds_[static_cast<size_t>(current_)] += std::chrono::duration<double>(Now - since_).count();
  current_ = Addr;
  since_ = Now;
}

// Without a version, an earlier one read from the card stays.
void RunRecorder::ReadBack(int Addr, const std::optional<AppVersion>& Version) {
  if (IsCardAddress(Addr) && Version) after_[static_cast<size_t>(Addr)] = Version->VersionText();
}

Record RunRecorder::Finish(ProcessEnd End, const CardOutcomes& Outcomes,
                           const std::array<std::string, kCardCount>& Stages, WallClock::time_point Now) {
  // Closes the running interval; otherwise the last card would lose its final stretch of time.
  Working(-1, Now);
  Record r = record_;
  r.End = IsoUtc(Now);
  r.Ending = EndingWord(End);
  for (int a = 0; a < kCardCount; ++a) {
    const size_t i = static_cast<size_t>(a);
    const CardOutcome& o = Outcomes[i];
    if (o.Result == CardResult::NotTicked) continue;
    CardEntry c;
    c.Address = a;
    c.Type = KindWord(before_[i]);
    c.VersionBefore = VersionWord(before_[i]);
    c.VersionAfter = after_[i];
    c.Result = OutcomeWord(o.Result);
    c.LinesTotal = r.Image.Lines;
    // An updated card has every line; the engine's count stops one short.
    c.LinesWritten = o.ImageWritten ? static_cast<int>(r.Image.Lines) : o.LinesWritten;
    // A card without firmware gets a stage only if a step failed on it.
    const bool stepFailed = o.Result == CardResult::Failed || (o.Result == CardResult::NoFirmware && o.StepFailed);
    if (stepFailed) c.FailedStage = Stages[i];
    // Rounds to tenths: 12.36 becomes 124.1, is cut to 124 and gives 12.4.
    c.Seconds = static_cast<double>(static_cast<int64_t>(seconds_[i] * 10 + 0.5)) / 10;
    r.Cards.push_back(c);
  }
  begun_ = false;
  return r;
}

}  // namespace velt::history
