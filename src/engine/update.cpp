// The update of one card after the other: identification, boot loader
// version, clearing, invitation, program lines, reset, stored events.
#include "engine/data_mod.h"
#include "engine/step_times.h"
#include "tools/codecs.h"
#include "tools/scrambler.h"

namespace velt {

void TDataMod::IdentifyCard() {
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  if (FindInBuffer("ise", buf, len)) {
    SetBootLine(cbr57600, true);
    VersionReplyKeys.clear();
    NineReplies = 0;
    SetStep(kStepBootVersion);
  } else if (static_cast<uint32_t>(Now() - StepStart) > kIdentifyTimeoutMs) {
    SetStep(kStepFailed);
  } else if (static_cast<uint32_t>(Now() - LastSend) >= kIdentifyResendMs) {
    LastSend = Now();
    SendPlain(CurAddr, "ISE");
  }
}

void TDataMod::czytajWersjeBoota() {
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  int start = -1;
  for (int i = 0; i + 1 < len; ++i)
    if (buf[i] == 0xEE && buf[i + 1] == 0xEE) {
      start = i;
      break;
    }
  if (start >= 0 && len >= 9 && start + 3 < len && FrameKey >= 0) {
    // The reply from its address byte on; the address travels plain. It
    // answers the last question, or an earlier one whose reply came late (a
    // busy machine can hand it over after the question was asked again with
    // a new key): the card's version is what one of the keys reads.
    bool nine = false;
    for (auto k = VersionReplyKeys.rbegin(); k != VersionReplyKeys.rend() && !nine; ++k) {
      ByteString plain;
      DescrambleBuf({buf + start + 2, static_cast<size_t>(len - start - 2)}, len - start - 3, plain, 1, *k);
      nine = (static_cast<uint8_t>(plain[0]) & 0x7F) == kBootLoaderVersion;
    }
    // Read with the key of another question, any reply reads 9 one time in
    // 128: once more than one question is out, a 9 counts only when a
    // second reply reads it too (another version still fails the card at
    // once, as it is safe to).
    if (nine && VersionReplyKeys.size() > 1 && ++NineReplies < 2) {
      LogLine("czytajWersjeBoota(): version 9 read with one of several keys: waiting for a second reply");
      ClearRx();
      return;
    }
    SetBootLine(cbr57600, true);
    SetStep(nine ? kStepClearing : kStepFailed);
    return;
  }
  if (CheckTimeOut(kBootVersionTimeoutMs, kBootVersionResendMs, kStepFailed)) return;
  const auto key = static_cast<uint16_t>(RandomKey());
  const ByteString frame = BootFrame(static_cast<uint8_t>(CurAddr.load()), key, kBootCmdVersion);
  FrameKey = KeyAfterCommand(key, kBootCmdVersion);  // the reply's key
  VersionReplyKeys.push_back(static_cast<uint16_t>(FrameKey));
  ClearRx();
  SendFrame(frame);
  LastSend = Now();
  LogLine("czytajWersjeBoota(): Ask about version ");
  Pause(kBootVersionPauseMs);
}

void TDataMod::czyszczeniePamieci() {
  if (ReplyThere()) {
    SetStep(kStepCleared);
    return;
  }
  if (CheckTimeOut(kClearTimeoutMs, kClearResendMs, kStepFailed)) return;
  ByteString frame;
  MakeFrame(frame, ExpectedReply, kBootCmdClear, kBootReplyCleared, CurAddr);
  LastSend = Now();
  LogLine("czyszczeniePamieci(): wOczek " + HexDump(ExpectedReply));
  SendFrame(frame);
  ClearRx();
}

void TDataMod::procZaproszeniWprog() {
  if (ReplyThere()) {
    SetStep(kStepLine);
    return;
  }
  if (CheckTimeOut(kInviteTimeoutMs, kInviteResendMs, kStepFailed)) return;
  FrameKey = -1;  // a new key and a new expected reply for every send
  ByteString frame;
  MakeFrame(frame, ExpectedReply, kBootCmdInvite, kBootReplyInvited, CurAddr);
  LastSend = Now();
  LogLine("procZaproszeniWprog(): wOczek " + HexDump(ExpectedReply));
  SendFrame(frame);
  ClearRx();
}

void TDataMod::progLn() {
  if (LineAckThere()) {
    if (LastLine) {
      SetStep(kStepReset);
      return;
    }
    ++LineIndex;
    cards_.SetLinesDone(CurAddr, LineIndex);
    SetStep(kStepLineAcked);
    RestartTimers();
    return;
  }
  const std::vector<TLDane>& lines = Records();
  if (LineIndex > static_cast<int32_t>(lines.size()) - 1) {
    SetStep(kStepReset);
    return;
  }
  if (CheckTimeOut(kLineTimeoutMs, kLineResendMs, kStepFailed)) return;
  if (FrameKey < 0) {
    const TLDane& r = lines[static_cast<size_t>(LineIndex)];
    FrameKey = r.Seed;
    const auto addr = static_cast<uint8_t>(CurAddr.load());
    LastFrame = BootFrameHead(addr, r.Seed) + r.Data;
    LastLine = LineIndex == static_cast<int32_t>(lines.size()) - 1;
    ExpectedReply = velt::ExpectedReply(addr, r.Seed, LastLine ? kBootReplyLastLine : kBootReplyLine);
    // The line's first send: what came before it answers something else. A
    // resend keeps the buffer, so that a late acknowledgement still counts.
    LineSends = LateAcksLogged = 0;
    ClearRx();
  }
  LastSend = Now();
  LogLine("progLn(): wOczek " + HexDump(ExpectedReply));
  SendFrame(LastFrame);
  ++LineSends;
}

void TDataMod::resetBootBrixIWejscieWAppli() {
  if (ReplyThere()) {
    SetStep(kStepAppLine);
    return;
  }
  if (CheckTimeOut(kResetTimeoutMs, kResetResendMs, kStepEvents)) {
    // Given up on: the steps go on to its events, but the card may still
    // wait in its boot loader.
    if (Step == kStepEvents) {
      cards_.SetResetUnanswered(CurAddr);
      LogLine("resetBootBrixIWejscieWAppli(): no answer: the card's restart is not confirmed");
    }
    return;
  }
  // The first send: what came before it answers the last line.
  if (FrameKey < 0) ClearRx();
  ByteString frame;
  MakeFrame(frame, ExpectedReply, kBootCmdReset, kBootReplyReset, CurAddr);
  LogLine("resetBootBrixIWejscieWAppli(): wOczek " + HexDump(ExpectedReply));
  SendFrame(frame);
  LastSend = Now();
}

void TDataMod::czyszczeniePamieciEv() {
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  if (FindInBuffer("+cc", buf, len)) {
    SetStep(kStepEventsRemoved);
    return;
  }
  if (CheckTimeOut(kEventsTimeoutMs, kEventsResendMs, kStepQuietNext)) return;
  LastSend = Now();
  SendPlain(CurAddr, "CLS");
  LogLine("czyszczeniePamieciEv()");
}

}  // namespace velt
