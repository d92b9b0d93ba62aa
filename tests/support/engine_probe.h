#pragma once
// The one way tests reach the engine's step machine inside: its fields and
// the single steps, so that a step can be set up and driven by hand.
#include <atomic>
#include <mutex>
#include <utility>

#include "engine/data_mod.h"

namespace velt::testing {

struct EngineProbe {
  explicit EngineProbe(TDataMod& Engine) : dm(Engine) {}

  std::atomic<int32_t>& CurAddr() { return dm.CurAddr; }
  uint32_t& StepStart() { return dm.StepStart; }
  uint32_t& LastSend() { return dm.LastSend; }
  ByteString& ExpectedReply() { return dm.ExpectedReply; }
  std::atomic<bool>& StopFlag() { return dm.StopFlag; }
  std::atomic<int32_t>& SearchProgress() { return dm.SearchProgress; }
  bool AbortRequested() const { return dm.AbortRequested; }
  int32_t RxLen() const {
    std::lock_guard lock(dm.Lock);
    return dm.RxLen;
  }
  uint8_t RxByte(int I) const {
    std::lock_guard lock(dm.Lock);
    return dm.RxBuf[I];
  }

  // Bytes as if the port had just received them, after those waiting.
  void PutRx(const ByteString& Bytes) {
    std::lock_guard lock(dm.Lock);
    for (char b : Bytes)
      if (dm.RxLen < static_cast<int32_t>(sizeof dm.RxBuf)) dm.RxBuf[dm.RxLen++] = static_cast<uint8_t>(b);
  }

  CommPort& Comm() { return dm.Comm; }
  // The frame keys drawn from Seed on: a run that depends on them repeats.
  void SeedKeys(uint32_t Seed) { dm.rng_.seed(Seed); }
  // The image whose lines the update steps send, for steps driven by hand.
  void SetImage(std::shared_ptr<const FirmwareImage> Image) { dm.UpdateImage = std::move(Image); }
  bool startProc(uint8_t Mode, bool RunHere = false) { return dm.startProc(static_cast<EngineStep>(Mode), RunHere); }
  // The stop path of the Abort button, without its closing of the port.
  void breakProc() { dm.breakProc(); }
  void endProc() { dm.endProc(); }
  void SetStep(uint8_t Value) { dm.SetStep(static_cast<EngineStep>(Value)); }
  uint8_t DispatchStep() { return dm.DispatchStep(); }
  bool CheckTimeOut(uint32_t Limit, uint32_t Interval, uint8_t FailStep) {
    return dm.CheckTimeOut(Limit, Interval, static_cast<EngineStep>(FailStep));
  }
  void SetAppLine() { dm.SetAppLine(); }
  void SetBootLine(TBaudRate Speed, bool Reopen) { dm.SetBootLine(Speed, Reopen); }
  bool WaitBusQuiet(bool& Ask) { return dm.WaitBusQuiet(Ask); }
  void SearchByType() { dm.SearchByType(); }
  // One card's version asked, the port opened for it and left closed and
  // rested (the piece an update's read-back is made of).
  std::optional<AppVersion> ReadAppVersion(int Addr, uint32_t TimeoutMs = kReadBackTimeoutMs) {
    return dm.ReadAppVersion(Addr, TimeoutMs);
  }
  bool MakeFrame(ByteString& Frame, ByteString& Expected, uint8_t Command, uint8_t ReplyCode, int Addr) {
    return dm.MakeFrame(Frame, Expected, Command, ReplyCode, Addr);
  }
  void SendFrame(const ByteString& Frame) { dm.SendFrame(Frame); }
  void CommRxCharSignal(int32_t Count) { dm.CommRxCharSignal(Count); }
  // The received bytes themselves, without the lock: only while no worker
  // runs.
  const uint8_t* UnlockedRxBuf() const { return dm.RxBuf; }

  // A card itself, without the table's lock: only while no worker runs.
  TCard& UnlockedCard(int Addr) { return dm.cards_.cards_.at(static_cast<size_t>(Addr)); }
  // Runs Fn(TCard&) on the card at Addr under the table's lock, to set up
  // what no operation of the table sets alone.
  template <class Fn>
  auto EditCard(int Addr, Fn&& F) {
    return dm.cards_.Edit(Addr, std::forward<Fn>(F));
  }

  TDataMod& dm;
};

// A card of ours present and ticked at Addr, as a search and the operator's
// tick would leave it.
inline void TickAsOurs(TDataMod& Engine, int Addr) {
  EngineProbe(Engine).EditCard(Addr, [](TCard& c) {
    c.Present = c.Selected = 1;
    c.Kind = CardKind::Ours;
  });
}

}  // namespace velt::testing
