#pragma once
// The boot loader's command and reply codes, and the frames that carry them.
#include <cstdint>
#include <string>

#include "tools/bytes.h"

namespace velt {

// Commands: the last byte of a boot frame, the only one scrambled.
inline constexpr uint8_t kBootCmdVersion = 0x00;  // ask the boot loader's version
inline constexpr uint8_t kBootCmdClear = 0x01;    // clear the program memory
inline constexpr uint8_t kBootCmdReset = 0x10;    // reset into the application
inline constexpr uint8_t kBootCmdInvite = 0x12;   // invitation to programming

// Reply codes: the byte the card's scrambled acknowledgement carries.
inline constexpr uint8_t kBootReplyCleared = 0x02;
inline constexpr uint8_t kBootReplyReset = 0x10;
inline constexpr uint8_t kBootReplyInvited = 0x12;
inline constexpr uint8_t kBootReplyLine = 0x12;
inline constexpr uint8_t kBootReplyLastLine = 0x01;

// The version the boot loader reports (its low 7 bits) when it can be updated.
inline constexpr uint8_t kBootLoaderVersion = 0x09;

// A boot frame is EE EE, the card's address and the key (high byte first),
// all plain, then the scrambled part: a command byte, or a program line
// already scrambled in the image. The card's reply is EE EE, its address and
// the reply code scrambled with the key that follows the frame.

// The plain head of a boot frame: EE EE, Address, Key high, Key low.
ByteString BootFrameHead(uint8_t Address, uint16_t Key);

// The frame of a boot loader command: the head, then Command scrambled with Key.
ByteString BootFrame(uint8_t Address, uint16_t Key, uint8_t Command);

// The engine's receive buffer holds this many bytes; what comes beyond is
// dropped.
inline constexpr int kRxSize = 1024;

// Address of the first card message in Bytes (a byte 0 to 15 followed by a
// lower-case letter; -1: none); Events tells whether it reports stored
// events ('d' or 'e'); Pos (optional) its position.
int FindCardMessage(const uint8_t* Bytes, int Count, bool& Events, int* Pos = nullptr);

// Token anywhere in the first Len bytes of Buf (at most kRxSize - 1 are
// searched); or, when Buf holds exactly as many bytes as Token, each byte
// holding every bit of the token's, but for bit 6 alone or bit 7 alone.
bool FindInBuffer(const ByteString& Token, const uint8_t* Buf, int Len);

// The key after Byte has been scrambled with Key: after a command frame, the
// key its reply is scrambled with.
uint16_t KeyAfterCommand(uint16_t Key, uint8_t Byte);

// The reply the card at Address sends with reply code Code scrambled with Key.
ByteString ExpectedReply(uint8_t Address, uint16_t Key, uint8_t Code);

}  // namespace velt
