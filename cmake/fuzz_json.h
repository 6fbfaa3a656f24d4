#pragma once

// For fuzz targets that parse JSON with JsonCpp before handing the value to our readers.

#include <cstddef>
#include <cstdint>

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

}  // namespace kovo::fuzz
