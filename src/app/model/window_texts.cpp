/*
 * Builds the window's messages, captions and status texts from the arguments and the header's
 * fixed texts, keeping nothing between calls. Longer messages are put together from shorter ones:
 * a stopped update's heading is followed by the lines for cards without firmware and then by those
 * for unconfirmed restarts, and the message for a port that did not open extends the plain port
 * error. Lines for cards begin with their own line break, so they can follow a heading directly
 * and an empty list adds nothing.
 */
#include "app/model/window_texts.h"

#include <cstdio>

#include "engine/card_texts.h"

namespace velt {

std::string DisconnectedMessage(bool Search, int InProgress) {
  if (Search) return "The adapter was disconnected!\rThe search stopped.\rReconnect the adapter and search again.";
  std::string s = "The adapter was disconnected!\rUpdating stopped before its end.\r";
  // Card 0 counts as a card in progress; a negative number leaves this line out.
  if (InProgress >= 0) {
    const std::string n = std::to_string(InProgress);
    s += "Card " + n + " was being updated and may hold no firmware now.\r";
  }
  return s + "Reconnect the adapter, search again\rand update the cards not updated.";
}

std::string NoFirmwareLines(const std::vector<NoFirmwareCard>& Cards) {
  std::string s;
  for (const NoFirmwareCard& c : Cards) {
    s += "\rCard " + std::to_string(c.Addr);
    // Outcomes other than these two fall to the last text, so a new CardResult would be reported
    // as a card to update again.
    s += c.Outcome == CardResult::NotTicked    ? " holds no firmware and was not ticked: tick it and update it."
         : c.Outcome == CardResult::NotStarted ? " holds no firmware and was not reached: update it again."
                                               : " holds no firmware now: update it again.";
  }
  return s;
}

std::string RestartUnconfirmedLines(const std::vector<int>& Cards) {
  std::string s;
  for (int a : Cards)
    s += "\rCard " + std::to_string(a) + " is written, but its restart was not confirmed: " + kPowerCycleAdvice + ".";
  return s;
}

std::string StoppedUpdateMessage(const std::vector<NoFirmwareCard>& WithoutFirmware,
                                 const std::vector<int>& RestartUnconfirmed) {
  // The empty string tells the caller there is nothing to say; a heading without lines is never
  // returned.
  if (WithoutFirmware.empty() && RestartUnconfirmed.empty()) return "";
  return "Updating stopped before its end." + NoFirmwareLines(WithoutFirmware) +
         RestartUnconfirmedLines(RestartUnconfirmed);
}

std::string MarkedCaption(const std::string& Caption, char Key) {
  std::string marked;
  bool done = false;
  for (char ch : Caption) {
    // Doubling comes before the Key test, so the mark lands directly before its letter: "Add" with
    // 'd' gives "A&dd", the second 'd' staying plain because done is set.
    if (ch == '&') marked += '&';
    if (ch == Key && !done) marked += '&', done = true;
    marked += ch;
  }
  return marked;
}

Captions WindowCaptions(const std::string& Version) {
  Captions c;
  c.Title = kTitlePrefix + Version;
  return c;
}

std::string BadPortMessage(const std::string& PortName) {
  const std::string f = kBadPortMessage;
  const size_t at = f.find("%s");
  // The name is spliced in rather than formatted, so a percent sign in it stays as it is. The
  // fixed text must keep its "%s", whose two characters are skipped here.
  return f.substr(0, at) + PortName + f.substr(at + 2);
}

std::string PortNotOpenMessage(const std::string& PortName, const std::string& Reason) {
  return BadPortMessage(PortName) + "\r" + Reason + "\rConnect the adapter, then pick its port in the list.";
}

std::string ImageRefusedMessage(const std::string& Text, const std::string& File, const std::string& Why) {
  std::string s = (Text.empty() ? std::string("Selected file is not valid") : Text) + "\r" +
                  (File.empty() ? std::string("the image built into the program") : File);
  if (!Why.empty()) s += ":\r" + Why;
  return s + "\rThe program ends; start it again with a valid image.";
}

std::string UnusableFileMessage(const std::string& Name, bool Exists) {
  return std::string(Exists ? "Selected file is not valid" : "Selected file not found") + "\r" + Name;
}

std::string ElapsedText(int64_t Seconds) {
  // The second remainder brings a negative count into the day: -1 becomes 86399, shown as
  // 23:59:59, while 90061 becomes 3661, shown as 01:01:01.
  const int64_t s = ((Seconds % 86400) + 86400) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

std::string ImageStatusText(const std::string& Version, const std::string& Date, bool BuiltIn,
                            const std::string& FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  // Either kind of slash ends the folder part; a name without one is shown whole.
  const std::string origin = BuiltIn ? "built in" : slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  return "Image v" + Version + ", " + Date + ", " + origin;
}

}  // namespace velt
