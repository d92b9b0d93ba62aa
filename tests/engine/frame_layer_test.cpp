#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "tools/scrambler.h"

using namespace velt;
using namespace velt::testing;

namespace {
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
}  // namespace

TEST(FrameLayer, FindInBufferExactAndLoose) {
  const std::string token = "ise";
  struct Case {
    std::string buf;
    bool found;
  } cases[] = {
      {"\x03ise\x01", true},   // 5 bytes containing it
      {"\x29se", true},        // exactly 3, bit 6 clear where the token has it ('i' 0x69)
      {"\xE9se", true},        // a set extra bit is fine
      {std::string("\x29se\x00", 4), false},  // 4 bytes: no loose comparison
      {"is", false},           // fewer bytes than the token
      {"\x09se", false},       // bits 5 and 6 missing
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDataMod::FindInBuffer(token, U(c.buf), static_cast<int>(c.buf.size())), c.found) << c.buf;
  EXPECT_FALSE(TDataMod::FindInBuffer("", U(cases[0].buf), 5));
  // Only the first 1023 of 1024 bytes are searched.
  std::string full(1024, 'x');
  full.replace(1022, 2, "ok");
  EXPECT_FALSE(TDataMod::FindInBuffer("ok", U(full), 1024));
  full.replace(1021, 2, "ok");
  EXPECT_TRUE(TDataMod::FindInBuffer("ok", U(full), 1024));
}

TEST(FrameLayer, MakeFrameKeepsTheFrameOfTheStepAndScramblesOnlyTheCommand) {
  VirtualEngine e({});
  ByteString a, b, expectedA;
  ASSERT_TRUE(e.probe.MakeFrame(a, e.probe.ExpectedReply(), "EEEE%0.2x%s01", ByteString("\x02", 1), 3));
  expectedA = e.probe.ExpectedReply();
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a.substr(0, 3), ByteString("\xEE\xEE\x03", 3));
  const uint16_t key = static_cast<uint16_t>((static_cast<uint8_t>(a[3]) << 8) | static_cast<uint8_t>(a[4]));
  EXPECT_NE(key, 0xFFFF);
  // The command byte scrambled with the key; the reply continues the key.
  ByteString cmd;
  const uint16_t k1 = ScrambleStr(ByteString("\xEE\xEE\x03", 3) + a.substr(3, 2) + '\x01', cmd, 6, key);
  EXPECT_EQ(cmd, a);
  ByteString code;
  ScrambleStr(ByteString("\x02", 1), code, 1, k1);
  EXPECT_EQ(expectedA, ByteString("\xEE\xEE\x03", 3) + code);

  EXPECT_FALSE(e.probe.MakeFrame(b, e.probe.ExpectedReply(), "EEEE%0.2x%s01", ByteString("\x07", 1), 3));
  EXPECT_EQ(b, a);
  EXPECT_EQ(e.probe.ExpectedReply(), expectedA);
}

TEST(FrameLayer, BootFrameKeysReach65534ButNever65535) {
  // Keys are drawn from 0 to 65534. The chance that 65534 is missing from
  // 20 * 65535 draws is (1 - 1/65535)^(20 * 65535), about e^-20 or 2e-9; the
  // same holds for 65535 from a range that reached it.
  VirtualEngine e({});
  int drawn65534 = 0, drawn65535 = 0;
  for (int i = 0; i < 20 * 65535; ++i) {
    e.probe.SetStep(22);  // a new step: the next frame draws a new key
    ByteString frame, expected;
    ASSERT_TRUE(e.probe.MakeFrame(frame, expected, "EEEE%0.2x%s01", ByteString("\x02", 1), 3));
    const int key = (static_cast<uint8_t>(frame[3]) << 8) | static_cast<uint8_t>(frame[4]);
    drawn65534 += key == 65534;
    drawn65535 += key == 65535;
  }
  EXPECT_GT(drawn65534, 0);
  EXPECT_EQ(drawn65535, 0);
}

TEST(FrameLayer, SendFrameLogsAndWritesInOnePiece) {
  VirtualEngine e({});
  e.port.Open();
  e.probe.SendFrame(ByteString("\x03RNG"));
  e.probe.SendFrame(ByteString());
  ASSERT_EQ(e.port.Sent.size(), 1u);
  EXPECT_EQ(e.port.Sent[0].Bytes, "\x03RNG");
  EXPECT_EQ(e.host.Log(), std::vector<std::string>{"TX:03 52 4E 47 "});
}

TEST(FrameLayer, ReceivedBytesAreLoggedAndKeptOnlyDuringAProcess) {
  VirtualEngine e({});
  e.port.Open();
  e.port.Inject("\x01\x02");
  e.clock.Sleep(1);
  EXPECT_EQ(e.probe.RxLen(), 0);  // no search or update running
  EXPECT_EQ(e.host.Log().back(), "RX:01 02 ");

  e.probe.SetStep(22);
  e.port.Inject(std::string(1500, 'A'));
  e.clock.Sleep(1);  // one event for 1500 bytes: 1024 are read
  EXPECT_EQ(e.probe.RxLen(), 1024);
  e.port.Inject("more");
  e.clock.Sleep(1);  // the rest and these: read, logged, dropped (the buffer is full)
  EXPECT_EQ(e.probe.RxLen(), 1024);
  EXPECT_EQ(e.probe.RxByte(1023), 'A');
}
