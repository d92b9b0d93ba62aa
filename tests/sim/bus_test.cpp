// The bus on a real pseudo-terminal, spoken to with plain termios.
#include "sim/bus.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "firmware/record_layout.h"
#include "support/boot_request.h"
#include "support/cpu_time.h"
#include "tools/codecs.h"
#include "tools/scrambler.h"

using namespace velt;
using namespace velt::sim;
using velt::testing::CpuSeconds;

namespace {

struct Port {
  explicit Port(const std::string& path) { fd = ::open(path.c_str(), O_RDWR | O_NOCTTY); }
  ~Port() {
    if (fd >= 0) ::close(fd);
  }
  void Set(speed_t speed, bool twoStop) {
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (twoStop) t.c_cflag |= CSTOPB; else t.c_cflag &= ~CSTOPB;
    ::tcsetattr(fd, TCSANOW, &t);
  }
  // Sends frame and reads the answer: until Want bytes have come (each
  // awaited up to waitMs, so a busy machine cannot split the answer), or,
  // with no Want, until 30 ms pass after a byte without another.
  std::string Ask(const std::string& frame, int waitMs = 5000, size_t Want = 0) {
    EXPECT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    while ((Want == 0 || got.size() < Want) && ::poll(&p, 1, got.size() < std::max<size_t>(Want, 1) ? waitMs : 30) > 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  int fd;
};


}  // namespace

TEST(BusSimulator, CardsAnswerOnlyAtTheirSettingsAndOtherBytesAreFaults) {
  CardConfig a;
  a.Address = 2;
  CardConfig b;
  b.Address = 7;
  b.StartInBoot = true;
  BusSimulator bus({true, "", {}}, {a, b});
  std::string err;
  ASSERT_TRUE(bus.Start(err)) << err;
  Port port(bus.SlavePath());
  ASSERT_GE(port.fd, 0);

  port.Set(B4800, false);
  EXPECT_EQ(port.Ask(std::string("\x02RNG"), 5000, 6), std::string("\x02ti101"));
  EXPECT_EQ(port.Ask(std::string("\x07ISE"), 5000, 4), std::string("\x07ise"));  // stuck in its boot loader

  port.Set(B9600, false);
  EXPECT_EQ(port.Ask(std::string("\x02RNG"), 200), "");
  port.Set(B4800, true);
  EXPECT_EQ(port.Ask(std::string("\x02RNG"), 200), "");

  const BusReport r = bus.Report();
  EXPECT_EQ(r.NoiseFrames, 2);
  ASSERT_EQ(r.Faults.size(), 2u);
  EXPECT_NE(r.Faults[0].find("9600 baud"), std::string::npos);
  EXPECT_EQ(r.Cards[0].Commands.at("RNG"), 1);
  EXPECT_NE(r.Json().find("\"noise_frames\": 2"), std::string::npos);
}

TEST(BusSimulator, PacedAnswersTakeTheLineTime) {
  CardConfig a;
  BusSimulator bus({false, "", {0, 5, 0, 3000}}, {a});
  std::string err;
  ASSERT_TRUE(bus.Start(err)) << err;
  Port port(bus.SlavePath());
  port.Set(B4800, false);
  const uint64_t t0 = NowUs();
  EXPECT_EQ(port.Ask(std::string("\x00RNG", 4), 5000, 6), std::string("\x00ti101", 6));
  // 4 bytes out and 6 back at 11 bits each: at least 22.9 ms on a real line.
  EXPECT_GE(NowUs() - t0, 22'000u);
}

TEST(BusSimulator, BootAnswersTakeTheLineTimeAndPreciseStopsSpinningAfterTheTraffic) {
  for (const bool precise : {false, true}) {
    SCOPED_TRACE(precise ? "precise" : "paced");
    CardConfig a;
    a.StartInBoot = true;
    BusOptions opt{false, "", {0, 0, 0, 3000}};
    opt.Precise = precise;
    BusSimulator bus(opt, {a});
    std::string err;
    ASSERT_TRUE(bus.Start(err)) << err;
    Port port(bus.SlavePath());
    port.Set(B57600, true);
    uint16_t k1 = 0;
    const ByteString request = velt::testing::BootRequest(0, 0x00, 0x1234, k1);
    for (int i = 0; i < 20; ++i) {
      const uint64_t t0 = NowUs();
      const std::string reply = port.Ask(request, 5000, 9);
      const uint64_t took = NowUs() - t0;
      ASSERT_EQ(reply.size(), 9u) << "EE EE, address, version and five more bytes";
      // 6 bytes out, the frame-end silence of 1.5 characters, 9 bytes back, at
      // 191 us a character: never sooner than the line allows.
      EXPECT_GE(took, static_cast<uint64_t>((6 + 1.5 + 9) * 190.9));
    }
    // Precise polls only while the boot loader's traffic flows.
    usleep(200'000);
    const double cpu0 = CpuSeconds();
    usleep(300'000);
    EXPECT_LT(CpuSeconds() - cpu0, 0.1);
  }
}

TEST(BusSimulator, SurvivesManyReopensWithoutSpinningAndLinksTheSlave) {
  CardConfig a;
  a.Address = 1;
  const std::string link = "/tmp/velt-bus-test-" + std::to_string(::getpid());
  BusSimulator bus({true, link, {}}, {a});
  std::string err;
  ASSERT_TRUE(bus.Start(err)) << err;
  for (int i = 0; i < 10; ++i) {
    Port port(link);
    ASSERT_GE(port.fd, 0);
    port.Set(B4800, false);
    ASSERT_EQ(port.Ask(std::string("\x01RNG"), 5000, 6), std::string("\x01ti101")) << i;
  }
  const double cpu0 = CpuSeconds();
  usleep(300'000);  // nobody holds the slave: the master reports hang-up
  EXPECT_LT(CpuSeconds() - cpu0, 0.1);
  bus.Stop();
  EXPECT_EQ(::access(link.c_str(), F_OK), -1) << "the link is removed on stop";
}

TEST(BusSimulator, AnAdaptersLatencyTimerHandsAnswersOnWhenItRunsOut) {
  struct Row {
    uint64_t due, start;
    uint32_t latencyMs;
    uint64_t delivered;
  } rows[] = {
      {1'000'500, 1'000'000, 0, 1'000'500},   // no adapter timer: as they come
      {1'000'500, 1'000'000, 16, 1'016'000},  // the next time the timer runs out
      {1'016'000, 1'000'000, 16, 1'016'000},  // just then
      {1'016'001, 1'000'000, 16, 1'032'000},
      {1'000'001, 1'000'000, 1, 1'001'000},
      {999'000, 1'000'000, 16, 999'000},      // before the start: as it comes
  };
  for (const Row& r : rows)
    EXPECT_EQ(AdapterDeliveryUs(r.due, r.start, r.latencyMs), r.delivered) << r.due << " " << r.latencyMs;

  // On the pseudo-terminal: one question after the other's answer, each
  // answer at a later run-out of the timer than the one before, so four
  // take more than three periods, wherever the first starts.
  CardConfig a;
  BusOptions options{true, "", {}};
  options.AdapterLatencyMs = 100;
  BusSimulator bus(options, {a});
  std::string err;
  ASSERT_TRUE(bus.Start(err)) << err;
  Port port(bus.SlavePath());
  port.Set(B4800, false);
  ASSERT_EQ(port.Ask(std::string("\x00RNG", 4), 5000, 6), std::string("\x00ti101", 6));
  const uint64_t t0 = NowUs();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(port.Ask(std::string("\x00RNG", 4), 5000, 6), std::string("\x00ti101", 6));
  EXPECT_GT(NowUs() - t0, 300'000u);
}

TEST(BusSimulator, BootFramesJoinedInOneReadAreTakenOneAfterTheOther) {
  // A loaded machine can hand the program's frames, written apart (a frame
  // and its resend, a resend and the next line), to the bus in one read. One
  // write of the frames back to back stands for that: a pty never splits one
  // write.
  const ByteString head("\xEE\xEE\x00", 3);
  auto reply = [&](const ByteString& codes, uint16_t key) {
    ByteString s;
    ScrambleStr(codes, s, 1, key);
    return head + s;
  };
  uint16_t k1 = 0, otherK1 = 0;
  const ByteString version = velt::testing::BootRequest(0, 0x00, 0x1234, k1);
  const ByteString otherVersion = velt::testing::BootRequest(0, 0x00, 0x4321, otherK1);
  const ByteString versionCodes("\x09\x01\x02\x03\x04\x05", 6);
  const ByteString versionReply = reply(versionCodes, k1), otherVersionReply = reply(versionCodes, otherK1);
  auto line = [&](uint32_t address, uint16_t seed) {
    const PlainRecord r{kRecordTypeData, address, {1, 2, 3, 4}};
    return head + static_cast<char>(seed >> 8) + static_cast<char>(seed & 0xFF) +
           ScrambleRecord(EncodeRecord(r), seed);
  };
  const ByteString line1 = line(0x10, 0x5555), line2 = line(0x20, 0x6666);
  // Line 1 with its checksum byte changed: the record's count still fits.
  ByteString damaged1 = line1;
  damaged1.back() = static_cast<char>(damaged1.back() ^ 0x01);
  const ByteString ack1 = reply("\x12", 0x5555), ack2 = reply("\x12", 0x6666);
  const ByteString rng("\x00RNG", 4), rngReply("\x00ti101", 6);

  struct Row {
    const char* name;
    bool bootLine;          // at the boot loader's settings, the card cleared and invited
    ByteString write;       // one write to the pty
    std::string command;    // the card's count of this command
    int commands;           // ... after the write
    ByteString answer;      // what comes back
    int joined;             // the report's frames_joined_in_delivery
    int lines;              // program lines written
    const char* fault;      // the card's only fault, or none
  };
  const Row rows[] = {
      {"a program line twice", true, line1 + line1, "line", 2, ack1 + ack1, 1, 1, nullptr},
      {"a program line three times", true, line1 + line1 + line1, "line", 3, ack1 + ack1 + ack1, 2, 1, nullptr},
      {"a boot request twice", true, version + version, "00", 2, versionReply + versionReply, 1, 0, nullptr},
      {"a program line, then the next", true, line1 + line2, "line", 2, ack1 + ack2, 1, 2, nullptr},
      // Written apart, as the program writes them, two version requests are
      // two frames on a line and a card answers each, with its own key.
      {"two different boot requests", true, version + otherVersion, "00", 2, versionReply + otherVersionReply, 1,
       0, nullptr},
      // A damaged line says nothing sure about where it ends: the whole is
      // one frame, refused as a card on a line refuses a damaged one.
      {"a damaged line, then a good one", true, damaged1 + line2, "line", 1, "", 0, 0, "program line refused"},
      // The card reads an application frame as a run of commands already.
      {"a plain poll twice", false, rng + rng, "RNG", 2, rngReply + rngReply, 0, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CardConfig a;
    a.StartInBoot = row.bootLine;
    BusSimulator bus({true, "", {}}, {a});
    std::string err;
    ASSERT_TRUE(bus.Start(err)) << err;
    Port port(bus.SlavePath());
    ASSERT_GE(port.fd, 0);
    if (row.bootLine) {
      port.Set(B57600, true);
      uint16_t k = 0;
      const ByteString clear = velt::testing::BootRequest(0, 0x01, 0x0101, k);
      ASSERT_EQ(port.Ask(clear, 5000, 4), reply("\x02", k));
      const ByteString invite = velt::testing::BootRequest(0, 0x12, 0x0202, k);
      ASSERT_EQ(port.Ask(invite, 5000, 4), reply("\x12", k));
    } else {
      port.Set(B4800, false);
    }
    if (!row.answer.empty()) {
      EXPECT_EQ(HexDump(port.Ask(row.write, 5000, row.answer.size())), HexDump(row.answer));
    } else {
      ASSERT_EQ(::write(port.fd, row.write.data(), row.write.size()), static_cast<ssize_t>(row.write.size()));
    }
    // The card has taken all it will take once its count is reached.
    BusReport r;
    for (const uint64_t until = NowUs() + 10'000'000; NowUs() < until; ::poll(nullptr, 0, 5)) {
      r = bus.Report();
      const auto& seen = r.Cards[0].Commands;
      if (seen.count(row.command) && seen.at(row.command) >= row.commands) break;
    }
    EXPECT_EQ(r.Cards[0].Commands[row.command], row.commands);
    EXPECT_EQ(r.FramesJoinedInDelivery, row.joined);
    EXPECT_NE(r.Json().find("\"frames_joined_in_delivery\": " + std::to_string(row.joined)), std::string::npos);
    EXPECT_TRUE(r.Faults.empty()) << r.Json();
    if (row.fault) {
      EXPECT_EQ(r.Cards[0].Faults.size(), 1u) << r.Json();
      for (const std::string& f : r.Cards[0].Faults) EXPECT_NE(f.find(row.fault), std::string::npos) << f;
    } else {
      EXPECT_TRUE(r.Cards[0].Faults.empty()) << r.Json();
    }
    EXPECT_EQ(r.Cards[0].LinesWritten, row.lines) << "a repeat is no new line";
  }
}
