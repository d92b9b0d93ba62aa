#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "tools/codecs.h"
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
    EXPECT_EQ(FindInBuffer(token, U(c.buf), static_cast<int>(c.buf.size())), c.found) << c.buf;
  EXPECT_FALSE(FindInBuffer("", U(cases[0].buf), 5));
  // Only the first 1023 of 1024 bytes are searched.
  std::string full(1024, 'x');
  full.replace(1022, 2, "ok");
  EXPECT_FALSE(FindInBuffer("ok", U(full), 1024));
  full.replace(1021, 2, "ok");
  EXPECT_TRUE(FindInBuffer("ok", U(full), 1024));
}

TEST(FrameLayer, BootFramesAndRepliesByteForByte) {
  // Only the command byte is scrambled: the byte plus 0x5C minus the key's
  // high byte; the key then moves on over that scrambled byte.
  struct Frame {
    uint8_t addr;
    uint16_t key;
    uint8_t command;
    ByteString bytes;
    uint16_t keyAfter;
  } frames[] = {
      {0, 0x0000, kBootCmdVersion, ByteString("\xEE\xEE\x00\x00\x00\x5C", 6), 0x47FF},
      {15, 0xFFFE, kBootCmdClear, ByteString("\xEE\xEE\x0F\xFF\xFE\x5E", 6), 0x47FF},
      {3, 0x1234, kBootCmdInvite, ByteString("\xEE\xEE\x03\x12\x34\x5C", 6), 0xDFDA},
      {15, 0x0000, kBootCmdReset, ByteString("\xEE\xEE\x0F\x00\x00\x6C", 6), 0x27FF},
      {0, 0xFFFE, kBootCmdInvite, ByteString("\xEE\xEE\x00\xFF\xFE\x6F", 6), 0x25FF},
  };
  for (const Frame& f : frames) {
    EXPECT_EQ(HexDump(BootFrame(f.addr, f.key, f.command)), HexDump(f.bytes)) << int(f.addr) << " " << f.key;
    EXPECT_EQ(HexDump(BootFrameHead(f.addr, f.key)), HexDump(f.bytes.substr(0, 5)));
    EXPECT_EQ(KeyAfterCommand(f.key, f.command), f.keyAfter) << int(f.addr) << " " << f.key;
  }
  // The reply: EE EE, the address, the code scrambled with the key given.
  struct Reply {
    uint8_t addr;
    uint16_t key;
    uint8_t code;
    ByteString bytes;
  } replies[] = {
      {0, 0x0000, kBootReplyCleared, ByteString("\xEE\xEE\x00\x5E", 4)},
      {15, 0xFFFE, kBootReplyCleared, ByteString("\xEE\xEE\x0F\x5F", 4)},
      {15, 0x47FF, kBootReplyCleared, ByteString("\xEE\xEE\x0F\x17", 4)},  // after the clearing frame above
      {3, 0x1234, kBootReplyLine, ByteString("\xEE\xEE\x03\x5C", 4)},
      {0, 0xFFFE, kBootReplyLastLine, ByteString("\xEE\xEE\x00\x5E", 4)},
      {15, 0x27FF, kBootReplyReset, ByteString("\xEE\xEE\x0F\x45", 4)},
  };
  for (const Reply& r : replies)
    EXPECT_EQ(HexDump(ExpectedReply(r.addr, r.key, r.code)), HexDump(r.bytes)) << int(r.addr) << " " << r.key;
}

TEST(FrameLayer, TheReplyCheckTakesOnlyTheCardsOwnReply) {
  // What the card at 3 sends for a program line with key 0x1234. Only the
  // key's high byte reaches the one scrambled byte.
  const ByteString received = ExpectedReply(3, 0x1234, kBootReplyLine);
  const ByteString afterNoise = ByteString(1, '\x55') + received;
  struct Case {
    const char* what;
    ByteString expected;
    bool found;
  } cases[] = {
      {"its own reply", ExpectedReply(3, 0x1234, kBootReplyLine), true},
      {"another address", ExpectedReply(4, 0x1234, kBootReplyLine), false},
      {"another key", ExpectedReply(3, 0x1334, kBootReplyLine), false},
      {"another code", ExpectedReply(3, 0x1234, kBootReplyReset), false},
      {"the last line's code", ExpectedReply(3, 0x1234, kBootReplyLastLine), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindInBuffer(c.expected, U(received), 4), c.found) << c.what;
    EXPECT_EQ(FindInBuffer(c.expected, U(afterNoise), 5), c.found) << c.what << " after a stray byte";
  }
}

TEST(FrameLayer, MakeFrameKeepsTheFrameOfTheStepAndScramblesOnlyTheCommand) {
  VirtualEngine e({});
  ByteString a, b, expectedA;
  ASSERT_TRUE(e.probe.MakeFrame(a, e.probe.ExpectedReply(), kBootCmdClear, kBootReplyCleared, 3));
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

  EXPECT_FALSE(e.probe.MakeFrame(b, e.probe.ExpectedReply(), kBootCmdClear, 0x07, 3));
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
    ASSERT_TRUE(e.probe.MakeFrame(frame, expected, kBootCmdClear, kBootReplyCleared, 3));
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
