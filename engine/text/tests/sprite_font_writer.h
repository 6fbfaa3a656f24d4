#pragma once

// The writer of binary sprite fonts for tests and fuzz seeds.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kovo::text::testing {

// Writes a sprite font: modules (type, x, y, w, h) and frames (module, dx, dy).
struct SpriteWriter {
  std::string bytes;
  void U8(uint32_t v) { bytes.push_back(static_cast<char>(v)); }
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
};

inline std::string MakeSprite(const std::vector<std::array<int, 5>>& modules, const std::vector<std::array<int, 3>>& frames,
                       bool extraFrameWords) {
  SpriteWriter w;
  w.U16(0);
  w.U32(extraFrameWords ? 0x400000 : 0);
  if (extraFrameWords) w.U32(1);
  w.U16(static_cast<uint32_t>(modules.size()));
  for (const auto& m : modules) {
    w.U8(static_cast<uint32_t>(m[0]));
    w.U16(static_cast<uint32_t>(m[1]));
    w.U16(static_cast<uint32_t>(m[2]));
    if (m[0] != 253) {
      w.U16(static_cast<uint32_t>(m[3]));
      w.U16(static_cast<uint32_t>(m[4]));
    }
  }
  w.U16(static_cast<uint32_t>(frames.size()));
  for (const auto& f : frames) {
    w.U16(static_cast<uint32_t>(f[0]));
    w.U16(static_cast<uint32_t>(f[1]) & 0xFFFF);
    w.U16(static_cast<uint32_t>(f[2]) & 0xFFFF);
    w.U8(0);
    if (extraFrameWords) {
      w.U16(0);
      w.U16(0);
      w.U16(0);
    }
  }
  return w.bytes;
}

}  // namespace kovo::text::testing
