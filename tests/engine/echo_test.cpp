// An adapter that hands back every byte sent: its echo is recognised from the
// plain frames and left out of what the cards answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/echo_filter.h"
#include "engine/engine_fixture.h"
#include "engine/frame_layer.h"
#include "tools/codecs.h"
#include "tools/scrambler.h"

using namespace velt;
using namespace velt::testing;

namespace {

struct Act {
  enum Kind { Send, Opened, Receive, Reset } kind;
  std::string bytes = {};  // sent or received
  std::string kept = {};   // Receive: what is left of the bytes
  bool found = false;  // Receive: these bytes showed the echo first
};

const std::string kBootFrame("\xEE\xEE\x01\x12\x34\x56", 6);
const std::string kBootFrame2("\xEE\xEE\x01\x21\x43\x65", 6);
const std::string kBootReply("\xEE\xEE\x01\x77", 4);

int LinesHeard(const sim::SimCard& Card) {
  const auto it = Card.Commands().find("line");
  return it == Card.Commands().end() ? 0 : it->second;
}

}  // namespace

TEST(EchoFilter, LeavesOutOnlyWhatCameBackAfterAnEchoWasSeen) {
  struct Case {
    const char* name;
    std::vector<Act> acts;
    bool echoes;
  } cases[] = {
      {"no echo: everything is kept, even a reply that begins as the frame did",
       {{Act::Receive, "\x01RNG", "\x01RNG"},  // not after a send of it
        {Act::Send, "\x01RNG"},
        {Act::Receive, "\x01ti101", "\x01ti101"},
        {Act::Send, kBootFrame},
        {Act::Receive, kBootFrame, kBootFrame}},
       false},
      {"a poll's echo in pieces tells it; a boot frame's echo is then left out",
       {{Act::Send, "\x01ISE"},
        {Act::Receive, "\x01I", "\x01I"},
        {Act::Receive, "SE", "SE", true},
        {Act::Receive, "\x01ise", "\x01ise"},
        {Act::Send, kBootFrame},
        {Act::Receive, kBootFrame.substr(0, 4), ""},
        {Act::Receive, kBootFrame.substr(4) + kBootReply, kBootReply}},
       true},
      {"an acknowledgement's two bytes coming back are no test: noise holds them by chance",
       {{Act::Send, "\x03!"},
        {Act::Receive, "\x03!", "\x03!"},
        {Act::Send, kBootFrame},
        {Act::Receive, kBootFrame + kBootReply, kBootFrame + kBootReply}},
       false},
      {"after a poll's echo, two frames come back in order",
       {{Act::Send, "\x01RNG"},
        {Act::Receive, "\x01RNG", "\x01RNG", true},
        {Act::Send, kBootFrame},
        {Act::Send, "\x03!"},
        {Act::Receive, kBootFrame + "\x03!" + kBootReply, kBootReply}},
       true},
      {"an echo that never came is forgotten when the port opens again",
       {{Act::Send, "\x01ISE"},
        {Act::Receive, "\x01ISE", "\x01ISE", true},
        {Act::Send, kBootFrame},
        {Act::Opened},
        {Act::Send, "\x01ISE"},
        {Act::Receive, "\x01ISE\x01ise", "\x01ise"}},
       true},
      {"bytes that begin as an echo for less than four bytes are handed on; the echo is still awaited",
       {{Act::Send, "\x01ISE"},
        {Act::Receive, "\x01ISE", "\x01ISE", true},
        {Act::Send, kBootFrame},
        {Act::Receive, "\xEE\xEE\x01\x99\x34", "\xEE\xEE\x01\x99\x34"},
        {Act::Receive, kBootFrame + kBootReply, kBootReply}},
       true},
      {"an answer read only after its frame was sent again comes ahead of that echo: kept whole, the echo left out",
       {{Act::Send, "\x01ISE"},
        {Act::Receive, "\x01ISE", "\x01ISE", true},
        {Act::Send, kBootFrame},
        {Act::Receive, kBootFrame, ""},
        {Act::Send, kBootFrame},
        {Act::Receive, kBootReply.substr(0, 3), ""},  // held: it may be the echo
        {Act::Receive, kBootReply.substr(3) + kBootFrame + kBootReply, kBootReply + kBootReply}},
       true},
      {"a late answer to a poll asked again is kept whole",
       {{Act::Send, "\x01RNG"},
        {Act::Receive, "\x01RNG", "\x01RNG", true},
        {Act::Send, "\x01RNG"},
        {Act::Receive, "\x01ti101\x01RNG\x01ti101", "\x01ti101\x01ti101"}},
       true},
      {"an echo that goes wrong after four bytes is dropped; the next frame's echo is still left out",
       {{Act::Send, "\x01ISE"},
        {Act::Receive, "\x01ISE", "\x01ISE", true},
        {Act::Send, kBootFrame},
        {Act::Send, kBootFrame2},
        {Act::Receive, kBootFrame.substr(0, 4) + "\x99" + kBootFrame2 + kBootReply, "\x99" + kBootReply}},
       true},
      {"a new process learns anew",
       {{Act::Send, "\x01ISE"},
        {Act::Receive, "\x01ISE", "\x01ISE", true},
        {Act::Reset},
        {Act::Send, kBootFrame},
        {Act::Receive, kBootFrame, kBootFrame}},
       false},
      {"a boot frame is no test: its echo could be a reply",
       {{Act::Send, kBootFrame}, {Act::Receive, kBootFrame, kBootFrame}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoFilter f;
    for (size_t i = 0; i < c.acts.size(); ++i) {
      const Act& a = c.acts[i];
      SCOPED_TRACE(i);
      switch (a.kind) {
        case Act::Send: f.Sent(a.bytes); break;
        case Act::Opened: f.PortOpened(); break;
        case Act::Reset: f.Reset(); break;
        case Act::Receive: {
          bool found = false;
          EXPECT_EQ(f.Filter(reinterpret_cast<const uint8_t*>(a.bytes.data()), static_cast<int>(a.bytes.size()), found),
                    a.kept);
          EXPECT_EQ(found, a.found);
          break;
        }
      }
    }
    EXPECT_EQ(f.Echoes(), c.echoes);
  }
}

// The same bus searched and updated through an adapter that echoes and
// through one that does not: the same cards found, the same flash written,
// no line sent twice.
TEST(EchoFilter, SearchAndUpdateThroughAnEchoingAdapterFindAndWriteTheSame) {
  const int lines = 12;
  struct Outcome {
    TCards cards;
    std::vector<std::string> log;
    bool echoes;
  };
  Outcome seen[2];
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "no echo");
    VirtualEngine e({CardAt(0, "events,version=101"), CardAt(2, "version=102"), CardAt(4, "type=v"),
                     CardAt(7, "boot")},
                    lines);
    e.port.Echo = echo;
    ASSERT_TRUE(e.Search());
    const TCards found = e.dm.Cards().Snapshot();
    e.dm.Cards().ClearStatuses();
    e.Select(7);  // the operator ticks the card left in its boot loader
    ASSERT_TRUE(e.Update());
    for (size_t i : {0u, 1u, 3u}) {  // addresses 0, 2 and 7
      SCOPED_TRACE(i);
      EXPECT_TRUE(SameBytes(e.port.Card(i).Memory().Segments(), e.image.Data.Segments()));
      EXPECT_EQ(LinesHeard(e.port.Card(i)), lines) << "each line once";
      EXPECT_FALSE(e.port.Card(i).InBoot());
    }
    EXPECT_EQ(LinesHeard(e.port.Card(2)), 0) << "another type's card is not written";
    EXPECT_EQ(e.host.EndMessage(), "Updating completed successfully.");
    seen[echo] = {found, e.host.Log(), e.dm.LastProcess().AdapterEchoes};
  }
  for (int a = 0; a < kCardCount; ++a) {
    SCOPED_TRACE(a);
    const TCard& plain = seen[0].cards[static_cast<size_t>(a)];
    const TCard& echoed = seen[1].cards[static_cast<size_t>(a)];
    EXPECT_EQ(echoed.Present, plain.Present);
    EXPECT_EQ(echoed.Kind, plain.Kind);
    EXPECT_EQ(echoed.Selected, plain.Selected);
    EXPECT_EQ(echoed.ClearEvents, plain.ClearEvents);
    EXPECT_EQ(echoed.VersionText, plain.VersionText);
    EXPECT_EQ(echoed.AppDate, plain.AppDate);
  }
  EXPECT_EQ(seen[0].cards[7].VersionText, "---");
  EXPECT_FALSE(seen[0].echoes);
  EXPECT_TRUE(seen[1].echoes);
  // The window's log says so once in each process: the search and the update.
  const auto notes = [](const std::vector<std::string>& log) { return std::count(log.begin(), log.end(), kEchoFoundNote); };
  EXPECT_EQ(notes(seen[0].log), 0);
  EXPECT_EQ(notes(seen[1].log), 2);
}

// The frame layer tells the filter when the port is opened again. A frame
// written as the port closes reaches no card, and its echo is cut off: none
// of it comes, or only its first bytes. After the reopening that echo must
// not be awaited: the same frame sent again, a card's answer to it that
// begins as its echo does (EE EE, the address and the key's high byte: one
// key in 256) reaches the step whole, with nothing of the cut echo in front.
TEST(EchoFilter, AnEchoCutOffByThePortsCloseIsNotAwaitedOnceThePortIsOpenAgain) {
  const uint8_t addr = 5;
  const ByteString versionData("\x09\x01\x02\x03\x04\x05", 6);  // what the card's boot loader reports
  auto answerTo = [&](uint16_t key) {
    ByteString scrambled;
    ScrambleStr(versionData, scrambled, 1, KeyAfterCommand(key, kBootCmdVersion));
    return ByteString("\xEE\xEE", 2) + static_cast<char>(addr) + scrambled;
  };
  // Such a key (and not one whose high byte is EE, which would run on from
  // the cut echo's EE EE and the address).
  std::optional<uint16_t> key;
  for (uint32_t k = 0; k < 65535 && !key; ++k) {
    const ByteString frame = BootFrame(addr, static_cast<uint16_t>(k), kBootCmdVersion);
    if (frame.compare(0, 4, answerTo(static_cast<uint16_t>(k)), 0, 4) == 0 && static_cast<uint8_t>(frame[3]) != 0xEE)
      key = static_cast<uint16_t>(k);
  }
  ASSERT_TRUE(key);
  const ByteString frame = BootFrame(addr, *key, kBootCmdVersion);
  const ByteString answer = answerTo(*key);

  struct Row {
    const char* name;
    size_t echoed;  // bytes of the frame's echo that came before the close
  } rows[] = {{"none of the echo came", 0}, {"only EE EE and the address came", 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualEngine e({CardAt(addr, "boot")});
    e.port.Echo = true;
    e.probe.SetBootLine(cbr57600, true);  // open, at the boot loader's settings
    e.probe.SetStep(kStepBootVersion);    // a step that keeps what is received
    e.probe.SendFrame(ByteString{static_cast<char>(addr), 'I', 'S', 'E'});
    e.clock.Sleep(20);
    ASSERT_TRUE(e.dm.LastProcess().AdapterEchoes);

    e.port.LostOnTheWire = [](const std::string&) { return true; };
    e.port.EchoCut = [&](const std::string&) { return row.echoed; };
    e.probe.SendFrame(frame);
    e.clock.Sleep(1);
    e.port.LostOnTheWire = nullptr;
    e.port.EchoCut = nullptr;
    e.probe.SetBootLine(cbr57600, false);  // closed and rested
    e.probe.SetBootLine(cbr57600, true);   // open again
    ASSERT_TRUE(e.port.IsOpen());

    e.probe.SetStep(kStepBootVersion);
    e.probe.SendFrame(frame);
    e.clock.Sleep(20);
    ByteString received;
    for (int i = 0; i < e.probe.RxLen(); ++i) received += static_cast<char>(e.probe.RxByte(i));
    EXPECT_EQ(HexDump(received), HexDump(answer));
    EXPECT_EQ(e.port.Card(0).Commands().at("00"), 1) << "the card heard the frame once";
  }
}
