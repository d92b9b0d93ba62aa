#pragma once
// Hex text and buffer codecs shared by the card link and the firmware image.
#include <cstdint>
#include <span>
#include <string>

#include "tools/bytes.h"

namespace velt {

// Keeps only the hex digits of Text; more than 7 of them give 0, none give 0.
int32_t HexToInt(const std::string& Text);

// Two characters per byte, a single trailing character ignored; with
// AppendSum, the low byte of the sum of all bytes is appended.
ByteString HexToBytes(const std::string& Text, bool AppendSum);

// Upper-case hex digits of Value, no leading zeros, padded to an even length.
std::string ByteToHex(uint32_t Value);

// "XX " per byte for the first Count bytes (Count capped at 32768).
std::string HexDump(const uint8_t* Buf, uint16_t Count);
std::string HexDump(const ByteString& Bytes);

// Bytes 0..Last of Buf as a byte string; empty when Last is negative.
ByteString BufToStr(std::span<const uint8_t> Buf, int32_t Last);

// Copies Str into Dest from index 0; Count := the length of Str. Never writes
// past the end of Dest.
void StrToBuf(const ByteString& Str, std::span<uint8_t> Dest, uint32_t& Count);

}  // namespace velt
