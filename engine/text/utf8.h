#pragma once

// UTF-8 conversions of text drawing and text input: a strict decoder into 32-bit code points and
// the matching encoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovo::text {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;
inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// Decodes length bytes by Unicode's well-formedness rules (no overlong forms, no surrogates, nothing
// above U+10FFFF). Appends the code points decoded before the first ill-formed sequence; false when
// there was one.
bool DecodeUtf8(const char* text, size_t length, std::vector<uint32_t>* codes);
// Appends the UTF-8 form of the code points; surrogates and values above U+10FFFF become U+FFFD.
void EncodeUtf8(const uint32_t* codes, size_t count, std::string* out);

}  // namespace kovo::text
