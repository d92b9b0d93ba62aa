// Reading the cards' versions back at an update's end, on its worker: the
// question of the search's second pass, to one address at a time.
#include <cctype>

#include "engine/app_version.h"
#include "engine/data_mod.h"
#include "engine/step_times.h"

namespace velt {

std::optional<AppVersion> FindVersionAnswer(const uint8_t* Bytes, int Len, int Addr) {
  for (int i = 0; i + 14 <= Len; ++i) {
    if (Bytes[i] != Addr || Bytes[i + 1] != 'w' || Bytes[i + 2] != 'd') continue;
    AppVersion v{std::string(reinterpret_cast<const char*>(Bytes) + i + 3, 3),
                 std::string(reinterpret_cast<const char*>(Bytes) + i + 6, 8)};
    bool digits = true;
    for (unsigned char c : v.Digits) digits = digits && std::isdigit(c);
    if (digits) return v;
  }
  return std::nullopt;
}

std::optional<AppVersion> TDataMod::ReadAppVersion(int Addr, uint32_t TimeoutMs,
                                                   const std::function<bool()>& GoesOn) {
  if (!IsCardAddress(Addr)) return std::nullopt;
  SetAppLine();
  if (!OpenPort()) return std::nullopt;
  ReadingBack = true;
  ClearRx();
  const uint32_t start = Now();
  uint32_t sent = start;
  bool first = true;
  std::optional<AppVersion> found;
  while (!found && static_cast<uint32_t>(Now() - start) < TimeoutMs && (!GoesOn || GoesOn())) {
    if (first || static_cast<uint32_t>(Now() - sent) >= kSearchPollMs) {
      // Asked again while no answer has come. The received bytes are kept:
      // only the asked card answers this question and its version does not
      // change, so an answer to an earlier one counts too (on a busy machine
      // it comes after the question was asked again, or is looked at only
      // then). What came before the first question was dropped above.
      SendPlain(Addr, "VRZ");
      sent = Now();
      first = false;
    }
    Pause(kLookPauseMs);
    // The port's reports reach the engine through the UI thread's queue.
    if (ui_.IsUiThread()) ui_.ServeUntil([] { return true; });
    uint8_t buf[kRxSize];
    const int len = CopyRx(buf);
    found = FindVersionAnswer(buf, len, Addr);
  }
  ReadingBack = false;
  // As after every close: the adapter rests before the next opening (the
  // next card's question comes right after this one).
  ClosePort();
  return found;
}

void TDataMod::ReadBackVersions(uint16_t Cards, uint32_t Process) {
  // Ends once the operator aborts (again: the Abort that stopped the update
  // came before) or another process starts.
  const uint32_t aborts = Aborts;
  auto goesOn = [this, Process, aborts] { return ProcessId == Process && Aborts == aborts; };
  for (int a = 0; a < kCardCount && goesOn(); ++a) {
    if ((Cards & (1u << a)) == 0) continue;
    const std::optional<AppVersion> v = ReadAppVersion(a, kReadBackTimeoutMs, goesOn);
    // A question cut short is not reported.
    RunOnUiIf(goesOn, [this, a, &v] { Host.VersionReadBack(a, v); });
  }
}

}  // namespace velt
