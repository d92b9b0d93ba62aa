/*
 * Checks the scrambler against hand-worked values and random data. Each scrambled byte goes into
 * UpdateKey to make the key for the next, while bytes left plain do not move it. Both sides
 * therefore stay in step only if they start with the same key and the same plain limit. The Str
 * and Buf functions must give the same bytes, though they count positions differently.
 */
#include "tools/scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace velt;

namespace {
// char may be signed; without the cast, a byte from 0x80 up would compare as negative against a
// uint8_t.
uint8_t At(const ByteString& s, size_t i) { return static_cast<uint8_t>(s[i]); }
}  // namespace

TEST(UpdateKey, AddRotateInvertSwap) {
  // 0x1234 + 0x10 = 0x1244; rotl = 0x2488; not = 0xDB77; swap = 0x77DB.
  EXPECT_EQ(UpdateKey(0x1234, 0x10), 0x77DB);
  // Bit 15 wraps into bit 0: 0x8000 -> 0x0001 -> 0xFFFE -> 0xFEFF.
  EXPECT_EQ(UpdateKey(0x7FFF, 0x01), 0xFEFF);
}

TEST(Scrambler, FrameStartKeepsFivePlainAndReturnsKeyAfterSixth) {
  const ByteString frame("\xEE\xEE\x03\x12\x34\x01", 6);
  // ScrambleStr replaces what the output held, whereas the descramblers append to it.
  ByteString out = "junk";
  const uint16_t key = 0x1234;
  const uint16_t after = ScrambleStr(frame, out, 6, key);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out.substr(0, 5), frame.substr(0, 5));
  // 0x12 equals the high byte of the key 0x1234; the cast wraps the result to one byte.
  const uint8_t c = static_cast<uint8_t>(0x01 + ScrambleOffset - 0x12);
  EXPECT_EQ(At(out, 5), c);
  EXPECT_EQ(after, UpdateKey(key, c));
}

// A limit past the end leaves all characters plain, and a last index of -1 means an empty buffer,
// which must also reset count.
TEST(Scrambler, EmptyOrAllPlainInputLeavesKey) {
  ByteString out;
  EXPECT_EQ(ScrambleStr("", out, 1, 0xBEEF), 0xBEEF);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ScrambleStr("abc", out, 10, 0xBEEF), 0xBEEF);
  EXPECT_EQ(out, "abc");
  std::array<uint8_t, 1025> in{}, dst{};
  int32_t count = 7;
  EXPECT_EQ(ScrambleBuf(in, -1, dst, count, 0, 0xBEEF), 0xBEEF);
  EXPECT_EQ(count, 0);
}

TEST(Scrambler, PlainLimitCountsDifferInStrAndBuf) {
  std::array<uint8_t, 1025> in{};
  for (int i = 0; i < 4; ++i) in[i] = static_cast<uint8_t>(0x40 + i);
  std::array<uint8_t, 1025> out{};
  int32_t count = 0;
  ScrambleBuf(in, 3, out, count, 2, 0x5555);
  // The argument 3 is the last index, so four elements are written.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[1]);  // Buf: limit 2 keeps elements 0 and 1
  EXPECT_NE(out[2], in[2]);

  ByteString s;
  ScrambleStr(ByteString(reinterpret_cast<char*>(in.data()), 4), s, 2, 0x5555);
  EXPECT_EQ(At(s, 0), in[0]);  // Str: limit 2 keeps only character 1
  EXPECT_NE(At(s, 1), in[1]);

  // With limit 0 the Buf member scrambles from element 0, like Str with limit 1.
  ScrambleBuf(in, 3, out, count, 0, 0x5555);
  ScrambleStr(ByteString(reinterpret_cast<char*>(in.data()), 4), s, 1, 0x5555);
  EXPECT_EQ(ByteString(reinterpret_cast<char*>(out.data()), 4), s);
}

TEST(Scrambler, DescrambleBufSkipsElementZero) {
  const ByteString plain("\x00\x12\x09\x01\x02\x03", 6);
  ByteString scrambled;
  ScrambleStr(plain, scrambled, 1, 0xABCD);
  const ByteString reply = "\x77" + scrambled;  // the address travels plain
  ByteString out = "X";
  // 6 is the last index of the seven-byte reply; element 0 is not copied to the output.
  DescrambleBuf({reinterpret_cast<const uint8_t*>(reply.data()), reply.size()}, 6, out, 1, 0xABCD);
  EXPECT_EQ(out, "X" + plain);
}

TEST(Scrambler, DescrambleStrAppendsToWhatOutHolds) {
  const ByteString plain("\x00\x12\x09\x01", 4);
  ByteString scrambled;
  ScrambleStr(plain, scrambled, 2, 0x2468);
  ByteString out("ab\x00", 3);
  DescrambleStr(scrambled, out, 2, 0x2468);
  EXPECT_EQ(out, ByteString("ab\x00", 3) + plain);
}

TEST(Scrambler, RoundTripsAndBothSidesEndWithTheSameKey) {
  // The fixed seed repeats the same rounds in each run. Lengths run from 0 to 299, within the
  // 1025-byte buffers.
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    ByteString plain(rng() % 300, '\0');
    for (auto& ch : plain) ch = static_cast<char>(rng());
    const auto key = static_cast<uint16_t>(rng());
    ByteString scrambled, back;
    const uint16_t end = ScrambleStr(plain, scrambled, 1, key);
    DescrambleStr(scrambled, back, 1, key);
    ASSERT_EQ(back, plain);
    uint16_t walked = key;
    // The walk takes the scrambled bytes, not the plain ones: a receiver can follow the key from
    // what it receives.
    for (char c : scrambled) walked = UpdateKey(walked, static_cast<uint8_t>(c));
    ASSERT_EQ(walked, end);

    std::array<uint8_t, 1025> in{}, out{};
    std::copy(plain.begin(), plain.end(), in.begin());
    int32_t count = 0;
    // Limit 0 here matches limit 1 in ScrambleStr, and an empty text gives a last index of -1.
    const uint16_t bufEnd = ScrambleBuf(in, static_cast<int32_t>(plain.size()) - 1, out, count, 0, key);
    ASSERT_EQ(bufEnd, end);
    ASSERT_EQ(ByteString(reinterpret_cast<char*>(out.data()), count), scrambled);
  }
}

// A fixed substitution for each byte value would give two equal bytes here; the moving key must
// not.
TEST(Scrambler, SameByteTwiceScramblesDifferently) {
  ByteString out;
  ScrambleStr("AA", out, 1, 0x1357);
  EXPECT_NE(out[0], out[1]);
}
