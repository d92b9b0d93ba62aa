#pragma once
// The rolling byte scrambler of card frames and firmware images.
//
// A 16-bit key walks over the scrambled bytes: each byte is shifted by
// ScrambleOffset and by the key's high byte, then the key advances over the
// scrambled form of that byte (UpdateKey), in both directions. A leading part
// of the input below the "plain limit" is copied as is and does not move the
// key; the Str members count positions from 1, the Buf members indexes from 0
// (ScrambleBuf) or a counter from 1 (DescrambleBuf).
#include <cstdint>
#include <span>

#include "tools/bytes.h"

namespace velt {

inline constexpr uint8_t ScrambleOffset = 0x5C;

uint16_t UpdateKey(uint16_t Key, uint8_t Scrambled);

// Out is emptied, then receives In scrambled; characters at positions
// (from 1) below PlainLimit stay plain. Returns the key after the last one.
uint16_t ScrambleStr(const ByteString& In, ByteString& Out, int PlainLimit, uint16_t Key);

// Scrambles elements 0..Last of In into Out from index 0; elements with an
// index below PlainLimit stay plain. Count := Last + 1 (0 when Last < 0).
// Returns the key after the last element. Last is capped to both arrays.
uint16_t ScrambleBuf(std::span<const uint8_t> In, int32_t Last, std::span<uint8_t> Out,
                     int32_t& Count, int PlainLimit, uint16_t Key);

// Appends In descrambled to Out; positions (from 1) below PlainLimit stay plain.
void DescrambleStr(const ByteString& In, ByteString& Out, int PlainLimit, uint16_t Key);

// Appends elements 1..N of In descrambled to Out (element 0 is never read);
// elements whose counter (1..N) is below PlainLimit stay plain.
void DescrambleBuf(std::span<const uint8_t> In, int32_t N, ByteString& Out, int PlainLimit,
                   uint16_t Key);

}  // namespace velt
