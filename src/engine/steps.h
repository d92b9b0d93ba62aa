#pragma once
// The step numbers of the engine's processes. A card's Status holds the step
// last entered while it was the current address, and the window's states
// reuse the numbers (its own few are in app/model/window_states.h).
#include <cstdint>

namespace velt {

enum EngineStep : uint8_t {
  kStepNone = 0,            // no step: a card the process has not reached
  kStepFailed = 2,          // the current card failed; the update goes on
  kStepSearchQuiet = 8,     // search: wait for a quiet bus
  kStepSearchPass1 = 9,     // by type ("RNG")
  kStepSearchPass2 = 10,    // by application ("VRZ")
  kStepSearchPass3 = 11,    // cards in their boot loader ("ISE")
  kStepSearchEnd = 12,
  kStepNextCard = 14,       // pick the next card to update
  kStepIdentify = 15,
  kStepBootVersion = 21,
  kStepClearing = 22,
  kStepCleared = 23,
  kStepInvite = 26,
  kStepProgStart = 27,
  kStepLine = 28,           // a program line sent
  kStepLineAcked = 29,      // a program line acknowledged
  kStepProgLast = 30,       // the programming's last number (no step enters it)
  kStepReset = 31,          // the boot loader into the application
  kStepAppLine = 32,        // back to the application line settings
  kStepQuiet = 33,
  kStepEvents = 34,         // stored events removal
  kStepEventsRemoved = 35,
  kStepQuietNext = 36,      // wait for a quiet bus, then the next card
  kStepUpdateEnd = 37,
};

// The modes a process starts with.
inline constexpr EngineStep kModeSearch = kStepSearchQuiet;
inline constexpr EngineStep kModeUpdate = kStepNextCard;

// A search runs in 8 to 11 (12 is its end).
constexpr bool IsSearching(int Step) { return Step >= kStepSearchQuiet && Step <= kStepSearchPass3; }

// An update runs from 14 until it ends in 37; 2 is a failed card, after
// which the update goes on with the next one.
constexpr bool IsUpdating(int Step) {
  return Step == kStepFailed || (Step >= kStepNextCard && Step < kStepUpdateEnd);
}

// A card is being programmed from 27 to 30: its state reads "Firmware
// updating" and its progress is that of its program lines.
constexpr bool IsProgramming(int Step) { return Step >= kStepProgStart && Step <= kStepProgLast; }

// Program lines are on the wire: a line sent (28) or acknowledged (29).
constexpr bool IsWritingLines(int Step) { return Step == kStepLine || Step == kStepLineAcked; }

}  // namespace velt
