#pragma once

// The nesting count that keeps hostile JSON away from JsonCpp: in this program (built without
// exceptions) the parser ends the process past its stack limit, so texts nested deeper than a
// bound are refused before they reach it. Header-only, so that fuzz targets that do not link the
// library count the same way.

#include <cstddef>
#include <cstdint>

namespace zkwebtools {

// False when the text nests arrays and objects deeper than the limit. Brackets inside strings
// (taken to their closing quote, escapes skipped) and inside comments (// to the line's end,
// /* to */) do not count: the parser skips them the same way.
inline bool JsonNestingWithin(const uint8_t* data, size_t size, int limit) {
  int depth = 0;
  size_t i = 0;
  while (i < size) {
    const uint8_t c = data[i];
    if (c == '"') {
      for (++i; i < size && data[i] != '"'; ++i) {
        if (data[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < size && data[i + 1] == '/') {
      while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
    } else if (c == '/' && i + 1 < size && data[i + 1] == '*') {
      for (i += 2; i + 1 < size && !(data[i] == '*' && data[i + 1] == '/'); ++i) {
      }
      ++i;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return true;
}

}  // namespace zkwebtools
