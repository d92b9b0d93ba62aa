// An adapter that hands back every byte sent: its echo is recognised from the
// plain frames and left out of what the cards answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/echo_filter.h"
#include "engine/engine_fixture.h"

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
    seen[echo] = {found, e.host.Log(), e.dm.AdapterEchoes()};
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
