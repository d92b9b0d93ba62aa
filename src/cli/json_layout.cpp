/*
 * Writes a JSON document with one line for each element of a top-level array and everything nested
 * deeper kept inline. Keys and plain values both go through Scalar, which does the escaping and
 * the replacement of bad UTF-8.
 */
#include "cli/json_layout.h"

namespace velt::flash {

namespace {

std::string Scalar(const Json& Value) { return Value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Inline(const Json& Value) {
  std::string out;
  if (Value.is_object()) {
    for (const auto& [key, v] : Value.items()) out += (out.empty() ? "" : ", ") + Scalar(Json(key)) + ": " + Inline(v);
    return "{" + out + "}";
  }
  if (Value.is_array()) {
    for (const Json& v : Value) out += (out.empty() ? "" : ", ") + Inline(v);
    return "[" + out + "]";
  }
  return Scalar(Value);
}

}  // namespace

std::string LaidOutJson(const Json& Document) {
  if (!Document.is_object()) return Inline(Document) + "\n";
  std::string out = "{";
  // A flag is needed here because out already holds the brace, so testing it for empty would put a
  // comma before the first member.
  bool first = true;
  for (const auto& [key, v] : Document.items()) {
    if (v.is_array()) {
      out += std::string(first ? "" : ",") + "\n " + Scalar(Json(key)) + ": [";
      bool firstElement = true;
      for (const Json& e : v) {
        out += std::string(firstElement ? "" : ",") + "\n  " + Inline(e);
        firstElement = false;
      }
      out += "\n ]";
    } else {
      out += (first ? "" : ", ") + Scalar(Json(key)) + ": " + Inline(v);
    }
    first = false;
  }
  return out + "}\n";
}

}  // namespace velt::flash
