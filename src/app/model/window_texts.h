#pragma once
// The main window's own texts: title, captions, messages and their titles.
// A carriage return in a message is a line break.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/card_outcome.h"

namespace velt {

// The title of the plain message boxes (and the application's).
inline constexpr const char* kApplicationTitle = "FlashVelt1PE";
// The title of the Yes/No questions.
inline constexpr const char* kQuestionTitle = "Warning";

// The diagnostic log window's title.
inline constexpr const char* kLogTitle = "Diagnostic log";

inline constexpr const char* kTitlePrefix = "VELT-1 PE/RE FLASH program v.";
inline constexpr const char* kNoPortText = "---";

inline constexpr const char* kNoPortMessage = "    COM port not selected!   ";
inline constexpr const char* kBadPortMessage = "    Error opening port %s!    ";
inline constexpr const char* kBeforeSearchMessage =
    "Before updating\rdisconnect telephone line and Ethernet network from VELT cards!";
inline constexpr const char* kTerminateQuestion =
    "Terminate updating?\rTermintation of updating will make the device unusable!";
inline constexpr const char* kNotFoundLine = "VELT-1 PE/RE card not found\r";
inline constexpr const char* kSearchHint =
    "If the base card has not been detected\r"
    "disconnect the expansion cards for updating time.\r"
    " If an expansion card has not been detected\r"
    " disconnect all other expansion cards from base card.\r"
    "All operation may only be made with power supply disconnected!";

// The adapter was disconnected during a process (the card in progress, or
// -1 for none, or a search): what became of the cards and how to finish.
std::string DisconnectedMessage(bool Search, int InProgress);

// A search the operator stopped: the cards it had not reached yet (those in
// their boot loader are looked for last) are missing from the list.
inline constexpr const char* kSearchStoppedMessage = "Search stopped: the list may be incomplete; search again.";

// Update pressed with "Skip current" on and every card ticked running the
// image's firmware already.
inline constexpr const char* kAllCurrentMessage = "Every card ticked already runs the image's firmware.";

// Update pressed with no card ticked that an update would write.
inline constexpr const char* kNothingTickedMessage = "No card is ticked for updating.";

// A card on the bus that holds no firmware, and what the last update made
// of it.
struct NoFirmwareCard {
  int Addr;
  CardResult Outcome;
};
// The lines that close an update's message for the cards on the bus that
// hold no firmware, one a card: "Card N holds no firmware now: update it
// again." for one the update left so, "... and was not ticked: tick it and
// update it." for one it was not to write, "... and was not reached: update
// it again." for one it did not come to.
std::string NoFirmwareLines(const std::vector<NoFirmwareCard>& Cards);
// An update the operator stopped (Abort, or No to the events question) with
// cards on the bus holding no firmware, or written with their restart
// unconfirmed: what to do; empty when there are none.
std::string StoppedUpdateMessage(const std::vector<NoFirmwareCard>& WithoutFirmware,
                                 const std::vector<int>& RestartUnconfirmed = {});

// A line for each card written whose restart went unconfirmed, each after a
// line break, with what to do.
std::string RestartUnconfirmedLines(const std::vector<int>& Cards);

// The captions SetCaptions gives the window.
struct Captions {
  std::string Title;               // the window's title
  std::string SearchPanel = "Search ...";
  std::string Add = "Add";
  std::string Search = "Search";
  std::string Update = "Update";
  std::string Abort = "Abort";
  std::string SkipCurrent = "Skip current";  // the check box beside Update
  std::string PortLabel = "Select COM port";
  std::string PortText = kNoPortText;
  std::string LogButton = "...";
  std::string PictureLabel = "VELT 1 PE";
  // The letters that press the buttons with Alt (Abort and Add share their
  // first letter: Add has its second).
  char SearchKey = 'S', UpdateKey = 'U', AbortKey = 'A', AddKey = 'd';
};

// A button's caption with its Alt letter marked as both toolkits mark one:
// an ampersand before the first Key in it ("&Search", "A&dd"); an ampersand
// of the caption itself is doubled, a Key not in it marks nothing.
std::string MarkedCaption(const std::string& Caption, char Key);

// The captions for an image of the given version.
Captions WindowCaptions(const std::string& Version);

// "    Error opening port NAME!    ".
std::string BadPortMessage(const std::string& PortName);

// A port that did not open (named by C= when the window showed, or when a
// search or update was to begin): the message of BadPortMessage, a line
// break, the reason, a line break, what to do.
std::string PortNotOpenMessage(const std::string& PortName, const std::string& Reason);

// The image named by P= (or the built-in one, File empty) that did not load:
// the loader's message Text (or "Selected file is not valid" where it shows
// none), the file, why, and that the program ends.
std::string ImageRefusedMessage(const std::string& Text, const std::string& File, const std::string& Why);

// The file named by P= that cannot be used: "Selected file is not valid" or
// "Selected file not found", a line break, the name.
std::string UnusableFileMessage(const std::string& Name, bool Exists);

// The status bar's image panel: "Image v1.02, DATE, built in", or the
// file's name (without its folder) in place of "built in".
std::string ImageStatusText(const std::string& Version, const std::string& Date, bool BuiltIn,
                            const std::string& FileName);

// The time since the elapsed count started, as hh:mm:ss (a day wraps).
std::string ElapsedText(int64_t Seconds);

}  // namespace velt
