#pragma once

// Small helpers that several engine managers share: strided element copies for packing vertex
// attributes, formatting into a scratch buffer, standard-string assignment of engine strings, and
// splitting a text on a delimiter set.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo {

// Copies count elements of elementSize bytes, element i from source + i * sourceStride to
// destination + i * destinationStride. A stride of 0 means elementSize (tightly packed).
// Source and destination must not overlap.
void CopyStrided(void* destination, uint32_t destinationStride, const void* source, uint32_t sourceStride,
                 uint32_t elementSize, uint32_t count);

// Size of FormatTemp's buffer, terminator included.
constexpr uint32_t kFormatTempSize = 2048;

// printf into one process-wide buffer of kFormatTempSize bytes (longer output is cut) and returns it;
// the next call overwrites it. Main thread only.
const char* FormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes target the interned form of text, all bytes counted (zero bytes included); an empty text gives
// the null string. Returns target.
String& AssignString(String& target, const std::string& text);

// The maximal runs of text outside the delimiter set, left to right, with no empty pieces
// ("a||b|" split on "|" gives "a", "b"). Letters in the set match either case.
std::vector<String> SplitString(std::string_view text, std::string_view delimiters);

}  // namespace kovo
