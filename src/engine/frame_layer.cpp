// Frame layer of the card link: building, sending, receiving, recognising.
#include <cstring>

#include "engine/frame_layer.h"

#include "engine/data_mod.h"
#include "tools/codecs.h"
#include "tools/scrambler.h"

namespace velt {

namespace {
// One byte scrambled with Key, alone: the scrambled part of a command frame
// or of a reply.
ByteString ScrambledByte(uint8_t Byte, uint16_t Key) {
  ByteString out;
  ScrambleStr(ByteString(1, static_cast<char>(Byte)), out, 1, Key);
  return out;
}
}  // namespace

ByteString BootFrameHead(uint8_t Address, uint16_t Key) {
  return ByteString{'\xEE', '\xEE', static_cast<char>(Address), static_cast<char>(Key >> 8),
                    static_cast<char>(Key & 0xFF)};
}

ByteString BootFrame(uint8_t Address, uint16_t Key, uint8_t Command) {
  return BootFrameHead(Address, Key) + ScrambledByte(Command, Key);
}

uint16_t KeyAfterCommand(uint16_t Key, uint8_t Byte) {
  return UpdateKey(Key, static_cast<uint8_t>(ScrambledByte(Byte, Key)[0]));
}

ByteString ExpectedReply(uint8_t Address, uint16_t Key, uint8_t Code) {
  return ByteString{'\xEE', '\xEE', static_cast<char>(Address)} + ScrambledByte(Code, Key);
}

bool TDataMod::MakeFrame(ByteString& Frame, ByteString& Expected, uint8_t Command, uint8_t ReplyCode, int Addr) {
  if (FrameKey >= 0) {
    Frame = LastFrame;
    return false;
  }
  const auto key = static_cast<uint16_t>(RandomKey());
  const auto addr = static_cast<uint8_t>(Addr);
  Frame = BootFrame(addr, key, Command);
  LastFrame = Frame;
  FrameKey = KeyAfterCommand(key, Command);
  Expected = velt::ExpectedReply(addr, static_cast<uint16_t>(FrameKey), ReplyCode);
  return true;
}

void TDataMod::SendFrame(const ByteString& Frame) {
  if (Frame.empty()) return;
  LogLine("TX:" + HexDump(Frame));
  {
    // Known before the first byte can come back.
    std::lock_guard lock(Lock);
    Echo.Sent(Frame);
  }
  Comm.Write(Frame.data(), static_cast<int32_t>(Frame.size()));
}

void TDataMod::CommRxCharSignal(int32_t Count) {
  if (Count <= 0) return;
  if (Count > kRxSize) Count = kRxSize;
  uint8_t block[kRxSize];
  const int32_t n = Comm.Read(block, Count);
  if (n <= 0) return;
  LogLine("RX:" + HexDump(block, static_cast<uint16_t>(n)));
  bool found = false;
  ByteString keptBytes;
  {
    std::lock_guard lock(Lock);
    keptBytes = Echo.Filter(block, n, found);
  }
  if (found) LogLine(kEchoFoundNote);
  // Bytes held back before may come out now: never more than the buffer.
  if (keptBytes.size() > static_cast<size_t>(kRxSize)) keptBytes.erase(0, keptBytes.size() - kRxSize);
  const int32_t kept = static_cast<int32_t>(keptBytes.size());
  if (kept == 0) return;
  if (Step < kStepSearchQuiet && !ReadingBack) return;
  std::lock_guard lock(Lock);
  const uint8_t step = Step;
  if ((step == kStepSearchQuiet || step == kStepQuiet || step == kStepQuietNext) && RxLen + kept > kRxSize) {
    // A quiet-bus wait keeps the newest bytes, so that a card message after
    // a buffer full of noise is still seen: the oldest make room.
    const int32_t drop = RxLen + kept - kRxSize;
    std::memmove(RxBuf, RxBuf + drop, static_cast<size_t>(RxLen - drop));
    RxLen -= drop;
  }
  // Elsewhere bytes that no longer fit are dropped.
  const int32_t room = kRxSize - RxLen;
  const int32_t take = kept < room ? kept : room;
  std::memcpy(RxBuf + RxLen, keptBytes.data(), static_cast<size_t>(take));
  RxLen += take;
  WorkerWake.Wake();
}

bool TDataMod::AdapterEchoes() const {
  std::lock_guard lock(Lock);
  return Echo.Echoes();
}

bool TDataMod::OpenPort() {
  {
    std::lock_guard lock(Lock);
    Echo.PortOpened();
  }
  return Comm.Open();
}

int FindCardMessage(const uint8_t* Bytes, int Count, bool& Events, int* Pos) {
  Events = false;
  for (int i = 0; i + 1 < Count; ++i) {
    if (Bytes[i] <= 15 && Bytes[i + 1] >= 'a' && Bytes[i + 1] <= 'z') {
      Events = Bytes[i + 1] == 'd' || Bytes[i + 1] == 'e';
      if (Pos) *Pos = i;
      return Bytes[i];
    }
  }
  return -1;
}

bool FindInBuffer(const ByteString& Token, const uint8_t* Buf, int Len) {
  const int t = static_cast<int>(Token.size());
  if (t == 0 || Len < t) return false;
  const int searched = Len < kRxSize - 1 ? Len : kRxSize - 1;
  const auto* tok = reinterpret_cast<const uint8_t*>(Token.data());
  for (int i = 0; i + t <= searched; ++i)
    if (std::memcmp(Buf + i, tok, static_cast<size_t>(t)) == 0) return true;
  if (Len != t) return false;
  // Loose comparison: each received byte has every bit of the token's byte,
  // except that it may lack bit 6 alone or bit 7 alone.
  for (int i = 0; i < t; ++i) {
    const uint8_t missing = static_cast<uint8_t>(tok[i] & ~Buf[i]);
    if (missing != 0 && missing != 64 && missing != 128) return false;
  }
  return true;
}

void TDataMod::SendPlain(int Addr, const char* Text) {
  SendFrame(ByteString(1, static_cast<char>(Addr)) + Text);
}

// Until the step has sent its frame (FrameKey is -1 after SetStep) the
// expected reply is still the step before's, and the buffer may hold a second
// copy of it (the card answering a resent frame, or answering twice): it must
// not count for this step.
bool TDataMod::ReplyThere() {
  if (FrameKey < 0) return false;
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  return FindInBuffer(ExpectedReply, buf, len);
}

bool TDataMod::LineAckThere() {
  if (FrameKey < 0) return false;
  uint8_t buf[kRxSize];
  const int len = CopyRx(buf);
  const int t = static_cast<int>(ExpectedReply.size());
  int seen = 0;
  for (int i = 0; t > 0 && i + t <= len;)
    if (std::memcmp(buf + i, ExpectedReply.data(), static_cast<size_t>(t)) == 0) {
      ++seen;
      i += t;
    } else {
      ++i;
    }
  // Only the very bytes count. The loose match that other replies get (a
  // reply that came alone may lack its top bit or bit 6) would take any byte
  // holding the awaited one's bits: a late second acknowledgement of the line
  // before would pass for this one as often as one time in two, and a line
  // the card never received would count as written.
  if (seen == 0) return false;
  if (LineAcks.Take(ExpectedReply, LineSends, seen, Now())) return true;
  if (seen > LateAcksLogged) {
    LateAcksLogged = seen;
    LogLine("progLn(): " + HexDump(ExpectedReply) + " came, but it is owed to an earlier line sent more than once");
  }
  return false;
}

}  // namespace velt
