#pragma once
// The engine wired to a virtual bus of simulated cards, all on this thread.
#include <algorithm>

#include "cli/headless_host.h"
#include "engine/data_mod.h"
#include "support/engine_probe.h"
#include "support/small_image.h"
#include "support/virtual_bus.h"

namespace velt::testing {

inline sim::CardConfig CardAt(int addr, const std::string& more = "") {
  sim::CardConfig c;
  c.Address = addr;
  for (size_t i = 0; i < more.size();) {
    // At the last item find returns npos, which min cuts to the text's length. For
    // "events,version=101" the items end at 6 and 18; i then becomes 19, past the length of 18,
    // and the loop ends.
    const size_t end = std::min(more.find(',', i), more.size());
    const std::string item = more.substr(i, end - i);
    i = end + 1;
    // An item that matches no branch is skipped without an error. Numbers differ in base:
    // no-answer is read as hexadecimal, boot-version takes a 0x prefix, the others are decimal.
    if (item == "events") c.Events = 'e';
    else if (item == "boot") c.StartInBoot = true;
    else if (item == "silent") c.Fault.Silent = true;
    else if (item == "chatty") c.Fault.Chatty = true;
    else if (item == "stale-version") c.Fault.StaleVersion = true;
    else if (item == "erase-never") c.Fault.EraseNever = true;
    else if (item.rfind("type=", 0) == 0) c.Type = item.substr(5);
    else if (item.rfind("version=", 0) == 0) c.Version = item.substr(8);
    else if (item.rfind("boot-version=", 0) == 0) c.Fault.BootVersion = std::stoi(item.substr(13), nullptr, 0);
    else if (item.rfind("no-answer=", 0) == 0) c.Fault.NoAnswer.insert(static_cast<uint8_t>(std::stoi(item.substr(10), nullptr, 16)));
    else if (item.rfind("drop-ack-once=", 0) == 0) c.Fault.DropAckOnce = std::stoi(item.substr(14));
    else if (item.rfind("drop-ack-always=", 0) == 0) c.Fault.DropAckAlways = std::stoi(item.substr(16));
  }
  return c;
}

// The device name the fixture's processes give the engine.
inline const std::string kBusDevice = "virtual-bus";

// Ui is the UI thread's queue: a plain one, or one that a test intercepts;
// Host the front end (a headless one, or one a test derives from it).
template <class Ui, class Host = HeadlessHost>
struct BasicVirtualEngine {
  explicit BasicVirtualEngine(std::vector<sim::CardConfig> cards, int lines = 12)
      : image(MakeSmallImage(lines)), port(clock, std::move(cards)),
        dm(port, ui, host, clock) {
    host.SetEngine(&dm);
    host.EventsAnswer = HeadlessHost::Answer::Yes;
    // Steps driven by hand send this image; a process sends the one it is
    // started with.
    probe.SetImage(image.Image);
  }
  bool Search() { return dm.StartSearch(kBusDevice, true); }
  // As the window's Update button.
  bool Update() { return dm.StartUpdate(kBusDevice, image.Image, true); }
  void Select(int addr) { TickAsOurs(dm, addr); }
  std::vector<int> PolledAddresses(const std::string& cmd) const {
    std::vector<int> out;
    for (const auto& f : port.Sent)
      if (f.Bytes.size() == 4 && f.Bytes.substr(1) == cmd) out.push_back(f.Bytes[0]);
    return out;
  }
  int Count(uint8_t state) const {
    const auto s = host.States();
    return static_cast<int>(std::count(s.begin(), s.end(), state));
  }

  VirtualClock clock;
  Ui ui;
  SmallImage image;
  VirtualBusPort port;
  Host host;
  TDataMod dm;
  EngineProbe probe{dm};
};
using VirtualEngine = BasicVirtualEngine<QueueUiThread>;

}  // namespace velt::testing
