// Any bytes from the bus, at any step: the receive handler, the buffer
// search, the card-message search and every search and update step's
// parsing. Never a crash, never a write past the receive buffer, never a card
// index above 15.
//
// Input: the first byte picks the step; the rest arrives in chunks whose
// sizes come from the bytes themselves. AddressSanitizer guards the buffer
// and the card table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "engine/data_mod.h"
#include "tests/support/engine_probe.h"

namespace {

using namespace velt;

class InputPort final : public CommPort {
 public:
  void SetDeviceName(const std::string&) override {}
  bool Open() override { return open = true; }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  int32_t Write(const void*, int32_t Count) override { return open ? Count : -1; }
  int32_t Read(void* Buffer, int32_t Count) override {
    const size_t n = std::min<size_t>(static_cast<size_t>(Count), in.size());
    for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(Buffer)[i] = in[i];
    in.erase(in.begin(), in.begin() + static_cast<long>(n));
    return static_cast<int32_t>(n);
  }
  TBaudRate BaudRate() const override { return baud; }
  TParity Parity() const override { return paNone; }
  TStopbits Stopbits() const override { return sb1_0; }
  void SetLine(const LineSettings& v) override { baud = v.Baud; }
  std::deque<uint8_t> in;
  bool open = false;
  TBaudRate baud = cbr4800;
};

class FeedingClock final : public Clock {
 public:
  uint32_t Ticks() override { return now; }
  void Sleep(uint32_t Ms) override {
    now += Ms;
    if (feed) feed();
  }
  uint32_t now = 1000;
  std::function<void()> feed;
};

struct QuietHost : EngineHost {
  void SetState(EngineStep) override {}
  void LogLine(const std::string&) override {}
  bool AskEventsQuestion() override { return true; }
};

const uint8_t kSteps[] = {2, 8, 9, 10, 11, 12, 14, 15, 21, 22, 23, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  static const auto image = [] {
    auto i = std::make_shared<FirmwareImage>();
    i->Records.resize(3);
    for (size_t n = 0; n < i->Records.size(); ++n) {
      i->Records[n].Seed = static_cast<uint16_t>(0x1234 * (n + 1));
      i->Records[n].Data = std::string(7 + n, static_cast<char>(n));
    }
    return std::shared_ptr<const FirmwareImage>(i);
  }();
  QueueUiThread ui;
  InputPort port;
  QuietHost host;
  FeedingClock clock;
  TDataMod dm(port, ui, host, clock);
  testing::EngineProbe probe(dm);
  probe.SetImage(image);
  port.Open();
  probe.CurAddr() = Data[0] % 17;
  for (int a = 0; a < kCardCount; ++a) probe.EditCard(a, [](TCard& c) { c.Selected = c.ClearEvents = 1; });
  const uint8_t step = kSteps[Data[0] % sizeof kSteps];
  probe.SetStep(step);
  size_t pos = 1;
  // Bytes arrive in chunks, as the port's events would hand them over.
  auto deliver = [&] {
    if (pos >= Size) return;
    const size_t n = std::min<size_t>(Size - pos, 1 + Data[pos] % 64);
    port.in.insert(port.in.end(), Data + pos, Data + pos + n);
    pos += n;
    probe.CommRxCharSignal(static_cast<int32_t>(port.in.size()));
  };
  clock.feed = deliver;
  for (int cycle = 0; cycle < 64 && pos < Size; ++cycle) {
    deliver();
    probe.DispatchStep();
    if (probe.RxLen() < 0 || probe.RxLen() > kRxSize) std::abort();
    // Answers may move the searched address past 15 (no end test after an
    // answer); it is then only polled, never a card index.
    if (probe.CurAddr() < 0) std::abort();
  }
  bool events = false;
  const int addr = FindCardMessage(probe.UnlockedRxBuf(), probe.RxLen(), events);
  if (addr > 15) std::abort();
  FindInBuffer(std::string(reinterpret_cast<const char*>(Data), std::min<size_t>(Size, 5)),
                         probe.UnlockedRxBuf(), probe.RxLen());
  return 0;
}
