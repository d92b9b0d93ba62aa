// The card search: quiet bus, pass 1 (type), pass 2 (version and date),
// pass 3 (cards in their boot loader).
#include <algorithm>
#include <cstring>
#include <span>

#include "engine/data_mod.h"
#include "engine/step_times.h"
#include "tools/version_text.h"

namespace velt {

namespace {

int Find(const uint8_t* buf, int len, const char* token) {
  const int t = static_cast<int>(std::strlen(token));
  for (int i = 0; i + t <= len; ++i)
    if (std::memcmp(buf + i, token, static_cast<size_t>(t)) == 0) return i;
  return -1;
}

char At(const uint8_t* buf, int len, int i) { return i < len ? static_cast<char>(buf[i]) : '\0'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TDataMod::SearchPass(bool Pass1) {
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  int pos = -1;
  const char* token = nullptr;
  static const char* const kPass1Tokens[] = {"ti", "v", "s", "r"};
  static const char* const kPass2Tokens[] = {"wd"};
  const std::span<const char* const> tokens = Pass1 ? std::span<const char* const>(kPass1Tokens)
                                                    : std::span<const char* const>(kPass2Tokens);
  for (const char* t : tokens) {
    pos = Find(buf, len, t);
    if (pos >= 0) {
      token = t;
      break;
    }
  }

  int ackAddr = -1, ackPos = -1;
  if (len != 0) {
    if (pos < 0) {
      bool events = false;
      ackAddr = FindCardMessage(buf, len, events, &ackPos);
    } else if (pos == 0 || buf[pos - 1] > 15) {
      ClearRx();  // nothing, or no address, in front of the token
    } else {
      const size_t a = buf[pos - 1];
      bool taken = true;
      if (Pass1) {
        char d[3];
        for (int k = 0; k < 3; ++k) d[k] = At(buf, len, pos + 2 + k);
        cards_.RecordType(static_cast<int>(a), d,
                          std::strcmp(token, "ti") == 0 ? CardKind::Ours : CardKind::Other,
                          CardVersionText({d, 3}));
      } else {
        char d[3];
        for (int k = 0; k < 3; ++k) d[k] = At(buf, len, pos + 2 + k);
        taken = IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[2]);
        if (taken) {
          char date[8];
          for (int k = 0; k < 8; ++k) date[k] = At(buf, len, pos + 5 + k);
          VersionAnswer v;
          std::memcpy(v.Digits, d, 3);
          v.Number = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
          v.AppDate = CardDateText({date, 8});
          v.VersionText = CardVersionText({d, 3});
          v.ClearEvents = v.Number == 100 || v.Number == 101;
          cards_.RecordVersion(static_cast<int>(a), v);
        }
      }
      // The answer of the address being polled moves the pass on. One of an
      // address already passed (the answer to its second poll, delivered
      // late on a busy machine) is kept all the same, but the current
      // address keeps its slot: moving on for it would leave that address
      // unpolled and its card unfound. Only that answer leaves the received
      // bytes then; what came behind it (the current card's answer, as
      // likely as not) is looked at in the next cycle.
      if (taken && static_cast<int32_t>(a) != CurAddr) {
        const int end = pos + (Pass1 ? 5 : 13);
        std::lock_guard lock(Lock);
        const int drop = std::min(end, static_cast<int>(RxLen));
        std::memmove(RxBuf, RxBuf + drop, static_cast<size_t>(RxLen - drop));
        RxLen -= drop;
        return;
      }
      ClearRx();
      if (taken) {
        ++CurAddr;
        RestartTimers();
        return;
      }
    }
  }

  // Poll part.
  if (static_cast<uint32_t>(Now() - StepStart) > kSearchSlotMs) {
    ++CurAddr;
    RestartTimers();
    if (CurAddr >= 15) {
      if (Pass1) {
        CurAddr = 0;
        SetStep(kStepSearchPass2);
      } else {
        LogLine("kon szukajPoApli()");
        SetStep(kStepSearchPass3);
      }
    }
    return;
  }
  if (static_cast<uint32_t>(Now() - LastSend) < kSearchPollMs) return;
  if (ackAddr >= 0) {
    SendFrame(ByteString{static_cast<char>(ackAddr), '!'});
    // The acknowledged message leaves the received bytes, so that the next
    // slot polls again instead of acknowledging it once more.
    std::lock_guard lock(Lock);
    if (ackPos + 2 <= RxLen && RxBuf[ackPos] == ackAddr) {
      std::memmove(RxBuf + ackPos, RxBuf + ackPos + 2, static_cast<size_t>(RxLen - ackPos - 2));
      RxLen -= 2;
    }
  } else {
    SendPlain(CurAddr, Pass1 ? "RNG" : "VRZ");
  }
  SearchProgress = CurAddr.load();
  Pause(kSearchPollPauseMs);
  LastSend = Now();
}

void TDataMod::SearchByType() { SearchPass(true); }

void TDataMod::szukajPoApli() {
  LogLine("pocz szukajPoApli()");
  SearchPass(false);
}

void TDataMod::szukajPoBoot() {
  LogLine("pocz szukajPoBoot()");
  ClearRx();
  bool never = false;
  WaitBusQuiet(never);
  int p = 0, tries = 0;
  uint32_t last = 0;
  // The pass runs inside one step: it looks at the stop flag itself, at
  // every look at the received bytes, so that an Abort ends it within one
  // poll. The process's end then leaves the port closed and rested.
  for (;;) {
    if (StopFlag) return;
    uint8_t buf[kRxSize];
    const int len = CopyRx(buf);
    const int pos = Find(buf, len, "ise");
    if (pos > 0 && buf[pos - 1] <= 15) {
      const size_t a = buf[pos - 1];
      ClearRx();
      cards_.RecordInBootLoader(static_cast<int>(a));
      SetBootLine(cbr57600, true);
      FrameKey = -1;
      ByteString frame;
      MakeFrame(frame, ExpectedReply, kBootCmdReset, kBootReplyReset, static_cast<int>(a));
      SendFrame(frame);
      Pause(kSendPauseMs);
      ClosePort();
      if (StopFlag) return;
      SetAppLine();
      OpenPort();
      ClearRx();
      WaitBusQuiet(never);
    } else if (pos > 0) {
      ClearRx();  // an "ise" whose address byte is above 15
    }
    if (static_cast<uint32_t>(Now() - last) < kBootSearchPollMs) {
      Pause(kLookPauseMs);
      continue;
    }
    last = Now();
    if (tries >= 3) {
      tries = 0;
      ClearRx();
      ++SearchProgress;
      ++p;
    }
    ++tries;
    if (p > 15) break;
    if (cards_.Card(p).Present == 1) continue;
    SendPlain(p, "ISE");
    Pause(kSendPauseMs);
  }
  LogLine("kon szukajPoBoot()");
  SetStep(kStepSearchEnd);
}

}  // namespace velt
