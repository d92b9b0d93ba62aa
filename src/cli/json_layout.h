#pragma once
// velt-flash's JSON documents as text: built as nlohmann JSON, written with
// ": " and ", " between the parts, each element of a top-level array on a
// line of its own. Strings come out as valid UTF-8: bytes that are not UTF-8
// are replaced by U+FFFD, never written raw.
#include <nlohmann/json.hpp>
#include <string>

namespace velt::flash {

using Json = nlohmann::ordered_json;

// The document and a final newline.
std::string LaidOutJson(const Json& Document);

}  // namespace velt::flash
