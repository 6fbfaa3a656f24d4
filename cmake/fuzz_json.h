#pragma once

// For fuzz targets that parse JSON with JsonCpp before handing the value to our readers.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/zkwebtools/json_nesting.h"

namespace kovo::fuzz {

// JsonCpp throws past its stack limit, and this program is built without exceptions: texts nested
// deeper than the limit are left out before they reach the parser. The count is the one the HTTP
// task layer's JSON reader makes (brackets in strings and comments do not count).
using zkwebtools::JsonNestingWithin;

// The fuzz input parsed as JSON the way every such target does: nesting within 32 levels, the
// parser's stack limit at 64, no comments. False when the text is left out or does not parse.
inline bool ParseFuzzJson(const uint8_t* data, size_t size, Json::Value* root) {
  if (!JsonNestingWithin(data, size, 32)) return false;
  static const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    builder["allowComments"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  std::string errors;
  const char* text = reinterpret_cast<const char*>(data);
  return reader->parse(text, text + size, root, &errors);
}

}  // namespace kovo::fuzz
