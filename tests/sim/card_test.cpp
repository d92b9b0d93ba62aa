// The card's side of the protocol, without a bus: what it answers is what the
// program waits for, scrambled as the program expects.
#include "sim/card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "firmware/image_writer.h"
#include "firmware/image_info.h"
#include "firmware/record_layout.h"
#include "sim/config.h"
#include "support/boot_request.h"
#include "tools/scrambler.h"

using namespace velt;
using namespace velt::sim;

namespace {

ByteString Poll(int addr, const char* cmd) { return ByteString(1, static_cast<char>(addr)) + cmd; }

// k1 comes back as the key after scrambling the request; the card's answer is scrambled on from
// it, so it goes on into Expected.
ByteString Request(int addr, uint8_t cmd, uint16_t key, uint16_t& k1) {
  return velt::testing::BootRequest(addr, cmd, key, k1);
}

// EE EE and the address stay plain and only the code byte is scrambled. The key is k1 after a
// request, but the line's own seed after a program line.
ByteString Expected(int addr, uint8_t code, uint16_t key) {
  ByteString s;
  ScrambleStr(ByteString(1, static_cast<char>(code)), s, 1, key);
  return ByteString("\xEE\xEE", 2) + static_cast<char>(addr) + s;
}

// Runs the card on a clock the test moves by hand, so delays are compared exactly and nothing
// sleeps. With this Timing an ordinary answer comes after 1 ms.
struct Card {
  explicit Card(CardConfig c) : card(std::move(c), Timing{1, 5, 0, 3000}) {}
  std::vector<Outgoing> App(const ByteString& f) {
    std::vector<Outgoing> out;
    card.OnAppFrame(f, now, out);
    return out;
  }
  std::vector<Outgoing> Boot(const ByteString& f) {
    std::vector<Outgoing> out;
    // Time moves on 100 ms before the frame is handed over, so a caller that wants the frame at an
    // exact time must set now 100 ms earlier.
    card.OnBootFrame(f, now += 100, out);
    return out;
  }
  SimCard card;
  uint64_t now = 0;
};

}  // namespace

TEST(SimCard, ApplicationAnswersAsTheSearchReadsThem) {
  CardConfig c;
  c.Address = 3;
  c.Version = "101";
  c.Date = "12052009";
  Card k(c);
  EXPECT_EQ(k.App(Poll(3, "RNG"))[0].Bytes, ByteString("\x03ti101"));
  // 14 bytes are the address, "wd", three of version and eight of date (1 + 2 + 3 + 8); what
  // follows them is left unchecked.
  EXPECT_EQ(k.App(Poll(3, "VRZ"))[0].Bytes.substr(0, 14), ByteString("\x03wd10112052009"));
  EXPECT_TRUE(k.App(Poll(4, "RNG")).empty());
  EXPECT_TRUE(k.App(Poll(3, "XYZ")).empty());
  // An acknowledgement and a poll in one frame are both taken.
  const auto both = k.App(ByteString("\x03!", 2) + Poll(3, "ISE"));
  // Only the poll is answered. The acknowledgement shows up in the "ack" count alone, and ISE has
  // moved the card into its boot loader.
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].Bytes, ByteString("\x03ise"));
  EXPECT_TRUE(k.card.InBoot());
  EXPECT_EQ(k.card.Commands().at("ack"), 1);

  CardConfig other = c;
  other.Type = "v";
  other.Fault.HighAddress = true;
  Card v(other);
  // The high-address fault adds 0x10 to the address in the answer: 3 comes back as 0x13.
  EXPECT_EQ(v.App(Poll(3, "RNG"))[0].Bytes, ByteString("\x13v-101"));
}

TEST(SimCard, BootLoaderProgramsAnImageAndReportsTheNewFirmware) {
  // A small image with the identity block in it.
  Payload p;
  // 600 is no multiple of the line length 128, so the lines cannot all be full.
  std::vector<uint8_t> bytes(600);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  const char ident[] = "VELTFW" "207" "01022027";
  // 17 is 6 + 3 + 8 characters, without the closing zero, which would overwrite a byte of the
  // pattern.
  std::copy(ident, ident + 17, bytes.begin() + 0x100);
  p.Add(0, bytes.data(), bytes.size());
  ByteString image;
  std::string why;
  ASSERT_TRUE(BuildImage(p, {"2.07", 0, 128, 5}, image, why));
  const ImageInfo info = ReadImageInfo({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
  ASSERT_TRUE(info.Ok());

  CardConfig c;
  c.Address = 5;
  c.StartInBoot = true;
  Card k(c);
  uint16_t k1 = 0;
  auto out = k.Boot(Request(5, 0x00, 0x1234, k1));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].Bytes.size(), 9u);
  ByteString version;
  DescrambleBuf({reinterpret_cast<const uint8_t*>(out[0].Bytes.data()) + 2, 7}, 6, version, 1, k1);
  // 9 is the boot version of a card whose configuration names none.
  EXPECT_EQ(version[0], 9);

  // Silence is the refusal here; the card also records it as the one protocol fault counted at the
  // end.
  EXPECT_TRUE(k.Boot(Request(5, 0x12, 0x0101, k1)).empty()) << "no invitation before clearing";
  out = k.Boot(Request(5, 0x01, 0xBEEF, k1));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Bytes, Expected(5, 0x02, k1));
  k.now += 10;  // the clearing takes 5 ms
  out = k.Boot(Request(5, 0x12, 0x4242, k1));
  EXPECT_EQ(out[0].Bytes, Expected(5, 0x12, k1));

  const auto& lines = info.Parsed.Records;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The seed travels plain, high byte first, and Data goes out as the image stores it, already
    // scrambled with that seed; scrambling it again would spoil the line.
    ByteString frame("\xEE\xEE", 2);
    frame += '\x05';
    frame += static_cast<char>(lines[i].Seed >> 8);
    frame += static_cast<char>(lines[i].Seed & 0xFF);
    frame += lines[i].Data;
    out = k.Boot(frame);
    ASSERT_EQ(out.size(), 1u);
    // 0x12 asks for the next line and 0x01 says the last one has been taken, so only the final
    // index expects 0x01.
    EXPECT_EQ(out[0].Bytes, Expected(5, i + 1 == lines.size() ? 0x01 : 0x12, lines[i].Seed)) << i;
  }
  EXPECT_EQ(k.card.Memory().Segments()[0].Bytes, bytes);

  out = k.Boot(Request(5, 0x10, 0x7777, k1));
  EXPECT_EQ(out[0].Bytes, Expected(5, 0x10, k1));
  EXPECT_FALSE(k.card.InBoot());
  // The configuration gave no version or date: both now come from the identity block just
  // programmed at 0x100.
  EXPECT_EQ(k.card.Version(), "207");
  EXPECT_EQ(k.card.Date(), "01022027");
  EXPECT_TRUE(k.card.ProtocolFaults().size() == 1u);  // the early invitation
}

// The boot loader acknowledges a reset either way, but starts only an
// application it holds: a card without firmware stays in its boot loader.
TEST(SimCard, AResetStartsTheApplicationOnlyWhenTheCardHoldsOne) {
  const ByteString line =
      ByteString("\xEE\xEE\x00\x55\x55", 5) + ScrambleRecord(EncodeRecord({kRecordTypeData, 0x10, {1, 2, 3}}), 0x5555);
  struct Row {
    const char* what;
    bool startInBoot, clear, writeALine;
    bool inBootAfter;
  } rows[] = {
      {"came without firmware", true, false, false, true},
      {"its memory cleared, a line written", false, true, true, true},
      {"entered its boot loader holding its firmware", false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CardConfig c;
    c.StartInBoot = r.startInBoot;
    Card k(c);
    if (!r.startInBoot) k.App(Poll(0, "ISE"));
    ASSERT_TRUE(k.card.InBoot());
    uint16_t k1 = 0;
    if (r.clear) {
      k.Boot(Request(0, 0x01, 0x1111, k1));
      k.now += 10;
      k.Boot(Request(0, 0x12, 0x2222, k1));
    }
    if (r.writeALine) ASSERT_EQ(k.Boot(line).size(), 1u) << "the line is acknowledged";
    const auto out = k.Boot(Request(0, 0x10, 0x7777, k1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Bytes, Expected(0, 0x10, k1)) << "the reset is acknowledged";
    EXPECT_EQ(k.card.InBoot(), r.inBootAfter);
    EXPECT_TRUE(k.card.ProtocolFaults().empty());
  }
}

TEST(SimCard, AProgramLineThatDoesNotCheckIsRefused) {
  CardConfig c;
  c.StartInBoot = true;
  Card k(c);
  uint16_t k1;
  // Clearing and invitation come first, so that the card is ready for lines and the damaged byte
  // is the only reason left to refuse.
  k.Boot(Request(0, 0x01, 1, k1));
  k.now += 10;
  k.Boot(Request(0, 0x12, 2, k1));
  PlainRecord r{0, 0x10, {1, 2, 3}};
  ByteString stored = ScrambleRecord(EncodeRecord(r), 0x5555);
  // One bit is flipped after scrambling, so the length and the seed still fit and only the
  // checksum can tell.
  stored[7] = static_cast<char>(stored[7] ^ 1);
  // The length 5 is needed because the address is a zero byte; without it the literal would end
  // after EE EE.
  const ByteString frame = ByteString("\xEE\xEE\x00\x55\x55", 5) + stored;
  EXPECT_TRUE(k.Boot(frame).empty());
  EXPECT_EQ(k.card.Memory().BytesWritten(), 0u);
  ASSERT_EQ(k.card.ProtocolFaults().size(), 1u);
  EXPECT_NE(k.card.ProtocolFaults()[0].find("checksum"), std::string::npos);
}

TEST(SimCard, LateAndDoubleAcknowledgementsOfALine) {
  // A small image of five lines; line 2 (from 1) carries the fault. Each
  // line goes out at t = 1000 * k; line 2 is sent again 1000 ms after its
  // first copy, as the program does when no acknowledgement came.
  Payload p;
  std::vector<uint8_t> bytes(5 * 32);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 5 + 1);
  p.Add(0, bytes.data(), bytes.size());
  ByteString image;
  std::string why;
  ASSERT_TRUE(BuildImage(p, {"1.00", 0, 32, 9}, image, why));
  const auto lines = ReadImageInfo({reinterpret_cast<const uint8_t*>(image.data()), image.size()}).Parsed.Records;
  ASSERT_EQ(lines.size(), 5u);

  struct Row {
    const char* spec;
    std::vector<uint32_t> first;   // delays of the answers to line 2's first copy
    std::vector<uint32_t> resend;  // ... and to its copy 1000 ms later
  };
  // Row one: the first copy at 11000 is answered 1 + 1500 ms later, at 12501. The second copy at
  // 12000 would be answered at 12001, but must follow the pending answer by the gap of 3 ms, so at
  // 12504, a delay of 504. With 600 ms the first answer is out at 11601, before the second copy,
  // which is then answered after 1 ms. A doubled answer comes at 1 and 1 + gap.
  const Row rows[] = {
      {"4:boot,delay-ack=2,delay-ack-ms=1500", {1501}, {1 + 500 + 3}},
      {"4:boot,delay-ack=2,delay-ack-ms=1500,ack-gap-ms=7", {1501}, {1 + 500 + 7}},
      {"4:boot,delay-ack=2,delay-ack-ms=600", {601}, {1}},
      {"4:boot,double-ack=2", {1, 4}, {1, 4}},
      {"4:boot,double-ack=2,ack-gap-ms=0", {1, 1}, {1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.spec);
    CardConfig c;
    std::string err;
    ASSERT_TRUE(ParseCardSpec(row.spec, c, err)) << err;
    Card k(c);
    uint16_t k1;
    k.Boot(Request(4, 0x01, 1, k1));
    k.now += 10;
    k.Boot(Request(4, 0x12, 2, k1));
    auto send = [&](size_t i, uint64_t at) {
      ByteString frame("\xEE\xEE\x04", 3);
      frame += static_cast<char>(lines[i].Seed >> 8);
      frame += static_cast<char>(lines[i].Seed & 0xFF);
      frame += lines[i].Data;
      // Boot adds the 100 ms back, so the frame arrives exactly at the time given.
      k.now = at - 100;
      const auto out = k.Boot(frame);
      std::vector<uint32_t> delays;
      for (const Outgoing& o : out) {
        // A repeated line carries the same seed, so the answers to both copies are the same bytes.
        EXPECT_EQ(o.Bytes, Expected(4, i + 1 == lines.size() ? 0x01 : 0x12, lines[i].Seed)) << "line " << i + 1;
        delays.push_back(o.DelayMs);
      }
      return delays;
    };
    EXPECT_EQ(send(0, 10000), std::vector<uint32_t>{1}) << "line 1 is answered at once";
    EXPECT_EQ(send(1, 11000), row.first);
    EXPECT_EQ(send(1, 12000), row.resend);
    for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(send(i, 10000 + 1000 * (i + 1)), std::vector<uint32_t>{1});
    EXPECT_EQ(k.card.Memory().Segments()[0].Bytes, bytes) << "not one line lost";
    EXPECT_EQ(k.card.LinesWritten(), 5);
  }
  CardConfig c;
  std::string err;
  EXPECT_FALSE(ParseCardSpec("4:delay-ack=0", c, err));
  EXPECT_FALSE(ParseCardSpec("4:delay-ack-ms=x", c, err));
}

// A card's address and numbers are read as every program reads numbers:
// decimal, a leading zero no octal, no hex, nothing but the number.
TEST(SimConfig, AddressesAndNumbersAreDecimalWholeAndInRange) {
  // The defaults are what a card has when its spec names no such option; address -1 stands in the
  // refused rows, where it is never compared.
  struct Row {
    const char* spec;
    bool taken;
    int address = -1;
    int bootVersion = 9;
    uint32_t delayAckMs = 1100;
  } rows[] = {
      {"010", true, 10},
      {"8", true, 8},
      {"08", true, 8},
      {"015:boot-version=010,delay-ack=1,delay-ack-ms=0900", true, 15, 10, 900},
      {"0", true, 0},
      {"16", false},
      {"0x3", false},
      {" 3", false},
      {"3 ", false},
      {"+3", false},
      {"-0", false},
      {"", false},
      {"3:boot-version=0x09", false},
      {"3:boot-version=256", false},
      {"3:delay-ack-ms=60001", false},
      {"3:delay-ack-ms=99999999999999999999", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.spec);
    CardConfig c;
    std::string err;
    EXPECT_EQ(ParseCardSpec(row.spec, c, err), row.taken) << err;
    if (!row.taken) continue;
    EXPECT_EQ(c.Address, row.address);
    EXPECT_EQ(c.Fault.BootVersion, row.bootVersion);
    EXPECT_EQ(c.Fault.DelayAckMs, row.delayAckMs);
  }
  // The same in a file: "card 010" is the card at 10, beside the one at 8.
  const std::string path = ::testing::TempDir() + "velt-sim-config-" + std::to_string(::getpid()) + ".txt";
  // The unnamed stream is closed at the end of this statement, so the whole text is in the file
  // before it is parsed.
  std::ofstream(path) << "card 010 boot-version=08\ncard 8\n";
  std::vector<CardConfig> cards;
  std::string err;
  ASSERT_TRUE(ParseConfigFile(path, cards, err)) << err;
  std::remove(path.c_str());
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].Address, 10);
  EXPECT_EQ(cards[0].Fault.BootVersion, 8);
  EXPECT_EQ(cards[1].Address, 8);
}
