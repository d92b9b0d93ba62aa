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

// The frame format text of a boot command: "EEEE%0.2x%s" (address, key)
// followed by the command's two hex digits.
std::string BootCommandFormat(uint8_t Command);

// One reply code as the bytes MakeFrame scrambles.
inline ByteString ReplyCode(uint8_t Code) { return ByteString(1, static_cast<char>(Code)); }

}  // namespace velt
