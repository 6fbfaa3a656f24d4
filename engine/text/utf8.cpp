/*
 * Converts between UTF-8 bytes and 32-bit code points. The decoder picks the sequence length and
 * the allowed second byte from the lead byte, then shifts in six bits per trail byte, stopping at
 * the first bad sequence. The encoder replaces invalid values first and then chooses one to four
 * bytes by magnitude.
 */
#include "engine/text/utf8.h"

namespace kovo::text {

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool DecodeUtf8(const char* text, size_t length, std::vector<uint32_t>* codes) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  size_t at = 0;
  while (at < length) {
    const uint8_t lead = bytes[at];
    if (lead < 0x80) {
      codes->push_back(lead);
      ++at;
      continue;
    }
    // Second-byte range of each lead byte (Unicode table 3-7); the other trail bytes are 80..BF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    size_t trail = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      code = lead & 0x0F;
      // E0 followed by less than A0 would be an overlong form of a value below U+0800, and ED A0
      // would start the surrogates at U+D800.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The lead byte needs trail more bytes. With length 5, at 3 and trail 2 only one is left, and
    // 2 <= 2 rejects it before any read past the end.
    if (length - at <= trail) return false;
    const uint8_t second = bytes[at + 1];
    if (second < low || second > high) return false;
    code = (code << 6) | (second & 0x3F);
    for (size_t i = 2; i <= trail; ++i) {
      const uint8_t next = bytes[at + i];
      if (!IsContinuation(next)) return false;
      // For E2 82 AC the code goes from 2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    codes->push_back(code);
    at += trail + 1;
  }
  return true;
}

void EncodeUtf8(const uint32_t* codes, size_t count, std::string* out) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = codes[i];
    // Replaced before the size is chosen, so a surrogate comes out as the three bytes of U+FFFD.
    if (code > kMaxCodePoint || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementCharacter;
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

}  // namespace kovo::text
