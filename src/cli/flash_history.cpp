#include "cli/flash_history.h"

#include "history/history_file.h"
#include "serial/port_list.h"

namespace velt::flash {

void FlashHistory::UpdateBegins(const std::string& Port, const std::optional<JsonImage>& Image,
                                const FirmwareImage& Firmware, const TCards& Cards) {
  if (!on_) return;
  recorder_.Begin("velt-flash", Port, history::AdapterOf(Port, ListSerialPorts()),
                  history::ImageOf(Firmware, Image ? Image->Sha256 : ""), Cards);
}

std::string FlashHistory::UpdateEnded(ProcessEnd End, const CardOutcomes& Outcomes,
                                      const std::array<std::string, kCardCount>& Stages) {
  // An update whose port did not open touched no card: nothing to record
  // (the window, told nothing of such an update's end, records none either).
  if (!on_ || !recorder_.Begun() || End == ProcessEnd::NotStarted) return "";
  return history::AppendRecord(history::HistoryPath(), recorder_.Finish(End, Outcomes, Stages));
}

}  // namespace velt::flash
