/*
 * Gathers one update's record and appends it to the history file. The record waits while ended_ is
 * set, until toRead_ has no bits left or WriteWaiting is called sooner.
 */
#include "app/model/window_history.h"

#include "history/history_file.h"

namespace velt {

void WindowHistory::UpdateBegins(const std::string& Port, history::AdapterEntry Adapter, const FirmwareImage& Image,
                                 const std::string& Sha256, const TCards& Cards) {
  // Must come before Begin: an ended_ left set would make Working ignore the new update.
  WriteWaiting();
  recorder_.Begin("FlashVelt1PE", Port, std::move(Adapter), history::ImageOf(Image, Sha256), Cards);
}

void WindowHistory::Working(int Addr) {
  if (recorder_.Begun() && !ended_) recorder_.Working(Addr);
}

void WindowHistory::UpdateEnded(const UpdateEnd& End, const std::array<std::string, kCardCount>& Stages) {
  if (!recorder_.Begun()) return;
  ended_ = End;
  stages_ = Stages;
  toRead_ = End.ReadBack;
  recorder_.Working(-1);
  if (toRead_ == 0) WriteWaiting();
}

void WindowHistory::VersionReadBack(int Addr, const std::optional<AppVersion>& Version) {
  if (!ended_ || !IsCardAddress(Addr)) return;
  recorder_.ReadBack(Addr, Version);
  // Cards 0 and 2 awaited is 0b101; card 2's answer leaves 0b001.
  toRead_ &= static_cast<uint16_t>(~(1u << Addr));
  if (toRead_ == 0) WriteWaiting();
}

void WindowHistory::WriteWaiting() {
  if (!ended_ || !recorder_.Begun()) return;
  const history::Record record = recorder_.Finish(ended_->How, ended_->Outcomes, stages_);
  // Cleared before the append, so a failed write is logged but not retried.
  ended_.reset();
  const std::string path = history::HistoryPath();
  const std::string why = history::AppendRecord(path, record);
  log_(why.empty() ? "The update is recorded in " + path : "Warning: " + why);
}

}  // namespace velt
