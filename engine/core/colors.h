/*
 * Names compile-time colour constants with alpha 0xFF throughout, so each is fully opaque.
 */
#pragma once

// The engine's named colours for debug drawing, as 0xAARRGGBB.

#include <cstdint>

namespace kovo {

// Has no data members and serves only as a scope for the constants. The alpha byte is the highest
// and blue the lowest: DarkYellow, 0xFFAAAA00, is red 0xAA, green 0xAA and blue 0. An interface
// that expects red in the lowest byte needs the red and blue bytes swapped first.
struct Color {
  static constexpr uint32_t White = 0xFFFFFFFF;
  static constexpr uint32_t LightGrey = 0xFFBFBFBF;
  static constexpr uint32_t Grey = 0xFF7F7F7F;
  static constexpr uint32_t DarkGrey = 0xFF3F3F3F;
  static constexpr uint32_t DarkRed = 0xFFAA0000;
  static constexpr uint32_t DarkGreen = 0xFF00AA00;
  static constexpr uint32_t DarkBlue = 0xFF0000AA;
  static constexpr uint32_t DarkYellow = 0xFFAAAA00;
  static constexpr uint32_t DarkCyan = 0xFF00AAAA;
  static constexpr uint32_t DarkMagenta = 0xFFAA00AA;
  static constexpr uint32_t Red = 0xFFFF0000;
  static constexpr uint32_t Green = 0xFF00FF00;
  static constexpr uint32_t Blue = 0xFF0000FF;
  static constexpr uint32_t Yellow = 0xFFFFFF00;
  static constexpr uint32_t Cyan = 0xFF00FFFF;
  static constexpr uint32_t Magenta = 0xFFFF00FF;
  static constexpr uint32_t Black = 0xFF000000;
  static constexpr uint32_t LightRed = 0xFFFF5555;
  static constexpr uint32_t LightGreen = 0xFF55FF55;
  static constexpr uint32_t LightBlue = 0xFF5555FF;
  static constexpr uint32_t LightYellow = 0xFFFFFF55;
  static constexpr uint32_t LightCyan = 0xFF55FFFF;
  static constexpr uint32_t LightMagenta = 0xFFFF55FF;
};

}  // namespace kovo
