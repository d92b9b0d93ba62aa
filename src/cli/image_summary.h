#pragma once
// What velt-image says about an image: its address ranges, the one line of
// a successful pack, and the version the cards will report beside the
// header's version text.
#include <optional>
#include <string>

#include "firmware/identity_block.h"
#include "firmware/image_info.h"

namespace velt::image {

// "0x038000"
std::string Hex6(uint32_t Value);

// "0x000000..0x02FFFF, 0x038000..0x038FFF"; past MaxShown ranges, "and N more".
std::string RangesText(const Payload& Data, size_t MaxShown);

// "OUT: 1568 records, 200704 payload bytes at 0x000000..0x02FFFF, version 1.02"
std::string PackSummary(const std::string& Out, const ImageInfo& Info);

// A warning when the firmware's identity block reports another version than
// the header's text; empty when they agree.
std::string VersionMismatch(const std::string& HeaderVersion, const FirmwareIdentity& Identity);

}  // namespace velt::image
