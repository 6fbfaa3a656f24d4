#pragma once

// For fuzz targets that parse JSON with JsonCpp before handing the value to our readers.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kovo::fuzz {

// JsonCpp throws past its stack limit, and this program is built without exceptions: texts nested
// deeper than the limit are left out before they reach the parser. Brackets inside strings do not
// count (the reader takes a string to its closing quote, skipping escaped characters); comments
// are switched off in the reader, so no bracket hides in one.
inline bool JsonNestingWithin(const uint8_t* data, size_t size, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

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
