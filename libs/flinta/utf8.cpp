// UTF-8 decoding and encoding of the player. The decoder goes on after bad input with U+FFFD.

#include "libs/flinta/player_string.h"

namespace flinta {
namespace {

// One multi-byte form: the range of its lead bytes, how many continuation bytes follow, the lead's
// value bits and the smallest code point that needs this length.
struct LeadForm {
  unsigned char first;
  unsigned char last;
  int continuationBytes;
  uint32_t payloadMask;
  uint32_t minimum;
};

// Lead bytes of the one- to six-byte forms, with the smallest code point each may carry.
constexpr LeadForm kLeadForms[] = {
    {0xC0, 0xDF, 1, 0x1F, 0x80},     {0xE0, 0xEF, 2, 0x0F, 0x800},       {0xF0, 0xF7, 3, 0x07, 0x10000},
    {0xF8, 0xFB, 4, 0x03, 0x200000}, {0xFC, 0xFD, 5, 0x01, 0x4000000},
};

}  // namespace

uint32_t utf8_decode_next(const char** cursor) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char lead = *p;
  if (lead == 0) return 0;
  if (lead < 0x80) {
    *cursor += 1;
    return lead;
  }
  const LeadForm* form = nullptr;
  for (const LeadForm& f : kLeadForms) {
    if (lead >= f.first && lead <= f.last) form = &f;
  }
  ++p;
  // Reached by a stray continuation byte (0x80 to 0xBF) and by 0xFE or 0xFF. Just that byte is
  // consumed, so decoding resumes at the next one.
  if (!form) {
    *cursor = reinterpret_cast<const char*>(p);
    return kReplacementChar;
  }
  uint32_t value = lead & form->payloadMask;
  for (int i = 0; i < form->continuationBytes; ++i, ++p) {
    // The cursor stays on the terminator, so a cut-off sequence ends the text and later calls
    // return 0 again.
    if (*p == 0) {
      *cursor = reinterpret_cast<const char*>(p);
      return 0;
    }
    // The offending byte is not consumed: it is decoded next as a lead of its own.
    if ((*p & 0xC0) != 0x80) {
      *cursor = reinterpret_cast<const char*>(p);
      return kReplacementChar;
    }
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (*p & 0x3F);
  }
  *cursor = reinterpret_cast<const char*>(p);
  if (value < form->minimum) return kReplacementChar;
  if (form->continuationBytes == 2 && ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)) {
    return kReplacementChar;
  }
  return value;
}

int utf8_encoded_size(uint32_t c) {
  if (c & 0x80000000u) return 0;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  if (c < 0x200000) return 4;
  if (c < 0x4000000) return 5;
  return 6;
}

void utf8_encode_char(char* buffer, int* index, uint32_t c) {
  const int size = utf8_encoded_size(c);
  if (size == 0) return;
  char* out = buffer + *index;
  if (size == 1) {
    out[0] = static_cast<char>(c);
  } else {
    static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Filled from the last byte back, six bits at a time, so what remains of c fits beside the
    // lead mark. No terminator is written.
    for (int i = size - 1; i > 0; --i) {
      out[i] = static_cast<char>(0x80 | (c & 0x3F));
      c >>= 6;
    }
    out[0] = static_cast<char>(kLeadMarks[size] | c);
  }
  *index += size;
}

}  // namespace flinta
