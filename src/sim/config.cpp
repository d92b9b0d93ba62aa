/*
 * Turns text into card configurations, from a single specification such as "3:type=v,silent" or
 * from a file with one "card" line for each card. Both routes end in ParseItems and ApplyKey, so
 * they accept the same keys and limits. Parsing stops at the first error, and the callers put the
 * card or the file line in front of the message.
 */
#include "sim/config.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "tools/numbers.h"

namespace velt::sim {

namespace {

// On failure v keeps its old value.
bool ToInt(const std::string& s, int& v, int lo, int hi) {
  const std::optional<int64_t> n = ParseNumber(s, lo, hi);
  if (n) v = static_cast<int>(*n);
  return n.has_value();
}

// A repeated key overwrites the earlier value, except no-answer, which adds one more command to
// the set.
bool ApplyKey(const std::string& key, const std::string& value, CardConfig& c, std::string& err) {
  auto bad = [&](const std::string& why) {
    err = key + ": " + why;
    return false;
  };
  int n = 0;
  if (key == "type") {
    if (value != "ti" && value != "v" && value != "s" && value != "r") return bad("ti, v, s or r");
    c.Type = value;
  } else if (key == "version") {
    if (value.size() != 3) return bad("three characters");
    c.Version = value;
  } else if (key == "date") {
    if (value.size() != 8) return bad("eight characters");
    c.Date = value;
  } else if (key == "events") {
    if (value != "d" && value != "e") return bad("d or e");
    c.Events = value[0];
  } else if (key == "boot") {
    // Switches like this one ignore their value: "boot=0" turns it on just as "boot" does.
    c.StartInBoot = true;
  } else if (key == "silent") {
    c.Fault.Silent = true;
  } else if (key == "no-answer") {
    // The boot commands by their codes, as a trace shows them in hex.
    static const std::map<std::string, uint8_t> kCommands = {{"00", 0x00}, {"01", 0x01}, {"12", 0x12}, {"10", 0x10}};
    const auto command = kCommands.find(value);
    if (command == kCommands.end()) return bad("00, 01, 12 or 10");
    c.Fault.NoAnswer.insert(command->second);
  } else if (key == "boot-version") {
    if (!ToInt(value, n, 0, 255)) return bad("0 to 255");
    c.Fault.BootVersion = n;
  } else if (key == "erase-never") {
    c.Fault.EraseNever = true;
  } else if (key == "drop-ack-once" || key == "drop-ack-always" || key == "pull-cable-after") {
    // Lines count from 1 because 0 in these fields means that the fault is off.
    if (!ToInt(value, n, 1, 1 << 20)) return bad("a line number from 1");
    (key == "drop-ack-once" ? c.Fault.DropAckOnce
                            : key == "drop-ack-always" ? c.Fault.DropAckAlways : c.Fault.PullCableAfter) = n;
  } else if (key == "delay-ack" || key == "double-ack") {
    if (!ToInt(value, n, 1, 1 << 20)) return bad("a line number from 1");
    (key == "delay-ack" ? c.Fault.DelayAck : c.Fault.DoubleAck) = n;
  } else if (key == "delay-ack-ms" || key == "ack-gap-ms") {
    if (!ToInt(value, n, 0, 60000)) return bad("0 to 60000 ms");
    (key == "delay-ack-ms" ? c.Fault.DelayAckMs : c.Fault.AckGapMs) = static_cast<uint32_t>(n);
  } else if (key == "garbage") {
    c.Fault.Garbage = true;
  } else if (key == "high-address") {
    c.Fault.HighAddress = true;
  } else if (key == "chatty") {
    c.Fault.Chatty = true;
  } else if (key == "stale-version") {
    c.Fault.StaleVersion = true;
  } else {
    return bad("unknown key");
  }
  return true;
}

bool ParseItems(const std::vector<std::string>& items, CardConfig& c, std::string& err) {
  for (const std::string& item : items) {
    // Lets a trailing or doubled comma pass.
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    // Without '=' the position is npos, so the whole item becomes the key.
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (!ApplyKey(key, value, c, err)) return false;
  }
  return true;
}

}  // namespace

bool ParseCardSpec(const std::string& Spec, CardConfig& Out, std::string& Error) {
  // Starts from the defaults, so whatever Out held is lost even when parsing fails.
  Out = CardConfig{};
  const size_t colon = Spec.find(':');
  // Without a colon the whole text is the address, and the card keeps its defaults.
  if (!ToInt(Spec.substr(0, colon), Out.Address, 0, 15)) {
    Error = "card address must be 0 to 15: " + Spec;
    return false;
  }
  std::vector<std::string> items;
  if (colon != std::string::npos) {
    std::stringstream ss(Spec.substr(colon + 1));
    for (std::string item; std::getline(ss, item, ',');) items.push_back(item);
  }
  if (!ParseItems(items, Out, Error)) {
    // Gives, for example, "card 3: type: ti, v, s or r".
    Error = "card " + std::to_string(Out.Address) + ": " + Error;
    return false;
  }
  return true;
}

// Cards are appended to Out; those read before a faulty line stay there when this returns false.
bool ParseConfigFile(const std::string& Path, std::vector<CardConfig>& Out, std::string& Error) {
  std::ifstream f(Path);
  if (!f) {
    Error = Path + ": cannot be read";
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(f, line); ++n) {
    // Cuts a comment; without '#' the whole line stays. Lines left blank are skipped below but
    // still counted, so the reported number matches the file.
    line = line.substr(0, line.find('#'));
    std::stringstream ss(line);
    std::string word, addr;
    if (!(ss >> word)) continue;
    std::vector<std::string> items;
    if (word != "card" || !(ss >> addr)) {
      Error = Path + ": line " + std::to_string(n) + ": expected 'card ADDR key=value ...'";
      return false;
    }
    for (std::string item; ss >> item;) items.push_back(item);
    CardConfig c;
    std::string err;
    // ParseCardSpec must run first because it resets c. The address word may carry items of its
    // own: "card 3:silent type=v" sets both, and a later item wins over an earlier one.
    if (!ParseCardSpec(addr, c, err) || !ParseItems(items, c, err)) {
      Error = Path + ": line " + std::to_string(n) + ": " + err;
      return false;
    }
    Out.push_back(c);
  }
  return true;
}

}  // namespace velt::sim
