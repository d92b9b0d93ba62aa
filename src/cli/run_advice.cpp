#include "cli/run_advice.h"

#include <fstream>

#include "engine/card_outcome.h"
#include "engine/steps.h"
#include "firmware/intel_hex.h"

namespace velt::flash {

std::string NoCardError(const std::string& Port) { return "no card answered on " + Port; }

std::string NoCardChecklist() {
  return "Check:\n"
         "  - the port: is it the bus's? `velt-flash ports` lists the ports\n"
         "  - the adapter's A and B wires (swapped?) and the bus termination\n"
         "  - the bus is powered\n"
         "  - the adapter's ground is joined to the bus's\n";
}

bool LeftWithoutFirmware(const TCard& Card) {
  return HoldsNoFirmware(Card) && !Card.Selected && Card.Kind == CardKind::None;
}

std::string NoFirmwareWarning(int Addr, const std::string& Command) {
  return "card " + std::to_string(Addr) +
         " holds no firmware (found in its boot loader) and was not updated: its type cannot be checked until "
         "it holds firmware, so it is never ticked by itself. Write it with: " +
         Command;
}

std::string FailureNextStep(EngineStep Step, const std::string& Command) {
  const std::string& again = Command;
  // The front end sees the steps the window draws: a card whose boot loader
  // did not tell its version (or told another) fails after "Device
  // identification" as one that never answered.
  switch (Step) {
    case kStepIdentify:
      return "check the port, the wiring (A and B, the ground, the power) and that the adapter does 57600 baud "
             "with two stop bits, then search again; a card it then shows with no firmware is written with: " +
             again;
    case kStepClearing:
      return "search again and update it again: " + again + " (failing here again and again points at the card)";
    case kStepCleared:
    case kStepProgStart:
    case kStepLine:  // drawn for the first line only
      return "the card waits in its boot loader without firmware: check the line, then update it again: " + again;
    case kStepLineAcked:
      return "the card waits in its boot loader, half written: fix the line (noise, a loose contact, the "
             "termination, another device talking), then update it again: " + again;
    // kStepFailed lands here too, so the caller has to pass the step the card had before it.
    default:
      return "";
  }
}

std::string EventsStopText(bool InSearch, bool NoTerminal) {
  const std::string stopped = InSearch ? "search stopped: " : "update stopped: ";
  if (NoTerminal)
    return stopped +
           "a card holds stored events, and with no terminal to ask whether to remove them they are kept. Run the "
           "command again with --yes to remove them and update the card, or with --no to keep them (the update "
           "then stops at such a card)";
  return stopped + (InSearch ? "a card holds stored events and removing them was declined (--yes to allow)"
                             : "the card's stored events were not to be removed (--yes to allow)");
}

std::string HexImageHint(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  // One byte rules out a file that does not start with a colon before the parser runs; an empty
  // file yields end-of-file here and gets no hint.
  if (!in || in.peek() != ':') return "";
  Payload data;
  HexError error;
  if (!ReadIntelHex(in, data, error) || data.Size() == 0) return "";
  return Path + " is Intel HEX, not an image: pack it first: velt-image pack " + Path +
         " -o IMAGE --version TEXT";
}

}  // namespace velt::flash
