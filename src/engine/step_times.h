#pragma once
// The time limits of the engine's steps, in milliseconds of the engine's
// clock. A step's time-out counts from the step's start; its resend interval
// from its last send (CheckTimeOut's Limit and Interval).
#include <cstdint>

#include "serial/comm_port.h"  // kPortRestMs: after a port's closing, before it opens again

namespace velt {

// --- the worker and the port ---
inline constexpr uint32_t kCyclePeriodMs = 20;      // the worker's longest sleep between two steps
inline constexpr uint32_t kLineCyclePeriodMs = 2;   // the same from the programming on
inline constexpr uint32_t kLookPauseMs = 10;        // between two looks at the received bytes
inline constexpr uint32_t kSendPauseMs = 10;        // after a short send, for it to leave the port

// --- the quiet-bus wait (search start, steps 33 and 36) ---
inline constexpr uint32_t kBusQuietMs = 5000;       // no card message for this long: the bus is quiet
inline constexpr uint32_t kMessageAckGapMs = 100;   // card messages acknowledged at most this often

// --- the search ---
inline constexpr uint32_t kSearchSlotMs = 1000;     // passes 1 and 2: how long one address is polled
inline constexpr uint32_t kSearchPollMs = 300;      // passes 1 and 2: between two polls of an address
inline constexpr uint32_t kSearchPollPauseMs = 200; // passes 1 and 2: the pause after a poll
inline constexpr uint32_t kBootSearchPollMs = 500;  // pass 3: between two ISE questions
inline constexpr uint32_t kSearchEndPauseMs = 100;  // the search's end, before the process ends

// --- the update, step by step ---
inline constexpr uint32_t kIdentifyTimeoutMs = 5000;     // 15: the boot loader answers ISE within
inline constexpr uint32_t kIdentifyResendMs = 100;       // 15: ISE sent again after
inline constexpr uint32_t kBootVersionTimeoutMs = 10000; // 21: the boot loader's version within
inline constexpr uint32_t kBootVersionResendMs = 1000;   // 21: the question sent again after
inline constexpr uint32_t kBootVersionPauseMs = 100;     // 21: the pause after the question
inline constexpr uint32_t kClearTimeoutMs = 120000;      // 22: the memory cleared within
inline constexpr uint32_t kClearResendMs = 60000;        // 22: the clearing frame sent again after
inline constexpr uint32_t kInviteTimeoutMs = 10000;      // 26: the invitation acknowledged within
inline constexpr uint32_t kInviteResendMs = 1000;        // 26: the invitation sent again after
inline constexpr uint32_t kLineTimeoutMs = 10000;        // 28: a program line acknowledged within
inline constexpr uint32_t kLineResendMs = 1000;          // 28: the line sent again after
inline constexpr uint32_t kResetTimeoutMs = 10000;       // 31: the reset acknowledged within
inline constexpr uint32_t kResetResendMs = 2000;         // 31: the reset frame sent again after
inline constexpr uint32_t kEventsTimeoutMs = 20000;      // 34: the stored events removed within
inline constexpr uint32_t kEventsResendMs = 5000;        // 34: CLS sent again after

// --- reading a version back ---
inline constexpr uint32_t kReadBackTimeoutMs = 3000;     // the card's answer within

}  // namespace velt
