#pragma once

// Writes graphics configuration files: a 32-bit entry count, then per entry four 32-bit words and
// two strings of a 16-bit length. The count may be given apart from the entries, to write files
// that claim more than they hold.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gfxtest {

struct ConfigEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t referenceWidth = 0;
  uint32_t reserved = 0;
  std::string library;
  std::string spriteSet;
};

inline void PutU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline void PutString(std::string& out, const std::string& text) {
  out.push_back(static_cast<char>(text.size() & 0xFF));
  out.push_back(static_cast<char>((text.size() >> 8) & 0xFF));
  out += text;
}

inline std::string WriteGraphicsConfig(const std::vector<ConfigEntry>& entries,
                                       std::optional<uint32_t> count = std::nullopt) {
  std::string out;
  PutU32(out, count.value_or(static_cast<uint32_t>(entries.size())));
  for (const ConfigEntry& entry : entries) {
    PutU32(out, entry.width);
    PutU32(out, entry.height);
    PutU32(out, entry.referenceWidth);
    PutU32(out, entry.reserved);
    PutString(out, entry.library);
    PutString(out, entry.spriteSet);
  }
  return out;
}

}  // namespace gfxtest
