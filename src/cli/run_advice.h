#pragma once
// What velt-flash tells the operator to do next: a bus where no card
// answered, a card left in its boot loader that the update skipped, a card
// that failed (by the step it failed in), and an image file that is Intel
// HEX not yet packed.
#include <cstdint>
#include <string>

#include "engine/card_table.h"

namespace velt::flash {

// "no card answered on PORT": the error of a search that found no card of
// any kind.
std::string NoCardError(const std::string& Port);

// What to check on such a bus, one item a line.
std::string NoCardChecklist();

// True for a card the search found only in its boot loader (no firmware)
// and the update left alone.
bool LeftWithoutFirmware(const TCard& Card);

// The warning for such a card at Addr: it holds no firmware, is never
// ticked by itself, and Command, which writes it (the run's port, image and
// answer: see finish_command.h).
std::string NoFirmwareWarning(int Addr, const std::string& Command);

// The next step for a card that failed after Step (the last step drawn for
// it before it failed), Command being the one that updates it again;
// empty for a step with none.
std::string FailureNextStep(EngineStep Step, const std::string& Command);

// Why a search (InSearch) or an update stopped at a card holding stored
// events, and what answers the question: NoTerminal, when it was not asked
// for want of a terminal (no --yes or --no given), names both options.
std::string EventsStopText(bool InSearch, bool NoTerminal);

// When the file at Path reads as Intel HEX: what to do with it ("pack it
// first: velt-image pack ..."); empty otherwise.
std::string HexImageHint(const std::string& Path);

}  // namespace velt::flash
