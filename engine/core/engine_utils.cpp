/*
 * Copies strided elements, formats into a static buffer, and turns standard strings and pieces of
 * text into interned strings. The helpers do not call each other, and g_formatTemp is the one
 * variable kept here between calls. CopyStrided chooses between CopyFixed and a general loop that
 * writes the same bytes.
 */
#include "engine/core/engine_utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kovo {
namespace {

constexpr uintptr_t kWordAlignment = 4;

bool IsWordAligned(uintptr_t value) { return value % kWordAlignment == 0; }

// One element size known at compile time lets the copy become plain word moves.
template <uint32_t kSize>
void CopyFixed(uint8_t* destination, uint32_t destinationStride, const uint8_t* source, uint32_t sourceStride,
               uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // Offsets are widened to 64 bits because a 32-bit product would wrap: element 70000 at stride
    // 65536 starts at byte 4587520000.
    std::memcpy(destination + uint64_t{i} * destinationStride, source + uint64_t{i} * sourceStride, kSize);
  }
}

char g_formatTemp[kFormatTempSize];

}  // namespace

void CopyStrided(void* destination, uint32_t destinationStride, const void* source, uint32_t sourceStride,
                 uint32_t elementSize, uint32_t count) {
  if (destination == nullptr || source == nullptr || elementSize == 0 || count == 0) return;
  if (destinationStride == 0) destinationStride = elementSize;
  if (sourceStride == 0) sourceStride = elementSize;
  auto* to = static_cast<uint8_t*>(destination);
  const auto* from = static_cast<const uint8_t*>(source);

  // Strides count as well as the start addresses: from an aligned start, a stride of 6 would put
  // element 1 off a word boundary.
  bool aligned = IsWordAligned(reinterpret_cast<uintptr_t>(to)) && IsWordAligned(reinterpret_cast<uintptr_t>(from)) &&
                 IsWordAligned(destinationStride) && IsWordAligned(sourceStride);
  if (aligned) {
    switch (elementSize) {
      case 4: return CopyFixed<4>(to, destinationStride, from, sourceStride, count);
      case 8: return CopyFixed<8>(to, destinationStride, from, sourceStride, count);
      case 12: return CopyFixed<12>(to, destinationStride, from, sourceStride, count);
      case 16: return CopyFixed<16>(to, destinationStride, from, sourceStride, count);
      case 20: return CopyFixed<20>(to, destinationStride, from, sourceStride, count);
      default: break;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(to + uint64_t{i} * destinationStride, from + uint64_t{i} * sourceStride, elementSize);
  }
}

const char* FormatTemp(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf returns the untruncated length, so cut output is not negative and is kept. An
  // earlier result must not be passed as an argument, since the buffer would be read while being
  // written.
  int written = std::vsnprintf(g_formatTemp, sizeof(g_formatTemp), format, args);
  va_end(args);
  if (written < 0) g_formatTemp[0] = '\0';
  return g_formatTemp;
}

String& AssignString(String& target, const std::string& text) {
  if (text.empty()) {
    target = String();
  } else {
    // The range form keeps zero bytes, where a C string would end at the first.
    target = String(text.data(), text.data() + text.size());
  }
  return target;
}

std::vector<String> SplitString(std::string_view text, std::string_view delimiters) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto isDelimiter = [&](char c) {
    for (char d : delimiters) {
      if (lower(d) == lower(c)) return true;
    }
    return false;
  };
  std::vector<String> pieces;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isDelimiter(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !isDelimiter(text[at])) ++at;
    // After a trailing delimiter the skip reaches the end with start equal to at, so nothing is
    // added.
    if (at > start) pieces.emplace_back(text.substr(start, at - start));
  }
  return pieces;
}

}  // namespace kovo
