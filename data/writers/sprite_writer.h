/*
 * Turns an in-memory sprite description into the bytes of a sprite file, and supplies one
 * ready-made description. The caller fills the spec's vectors and both flag words, then the writer
 * walks the sections in a fixed order and returns one string. The flag words alone decide which
 * optional fields appear; they are not derived from the contents, so data whose flag is clear is
 * dropped. Counts and indices are written as given without cross-checks, so a consistent file
 * depends on the spec.
 */
#pragma once

// Writes ".bsprite" files from a plain description, with the flags that the description's
// contents need. Reusable by any test (and seed writer) that needs sprites.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ext/sprite_data.h"

namespace kovo::testing {

struct SpriteFileSpec {
  struct Module {
    uint8_t type = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    std::string name;
  };
  struct FrameModule {
    int16_t index = 0;
    int16_t x = 0, y = 0;
    uint8_t flags = 0;
    int16_t rotation = 0, scaleX = 100, scaleY = 100;
  };
  struct Rectangle {
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
  };
  struct Frame {
    // The count and firstModule select a run of frameModules: in the sample, {2, 0} takes records
    // 0 and 1, and {1, 2} takes record 2.
    uint8_t moduleCount = 0;
    uint16_t firstModule = 0;
    uint8_t rectangleCount = 0;
    std::string name;
  };
  struct AnimFrame {
    uint8_t frame = 0, duration = 0;
    int16_t x = 0, y = 0;
    uint8_t flags = 0;
    int16_t rotation = 0, scaleX = 100, scaleY = 100, a = 0, b = 0;
  };
  struct Animation {
    uint8_t frameCount = 0;
    uint16_t firstFrame = 0;
    std::string name;
  };

  // With this default the second flag word is written even while flags2 is zero.
  uint32_t flags1 = SpriteData::kHasFlags2;
  uint32_t flags2 = 0;
  std::vector<std::string> imageNames;  // written under flags2 bit 10
  std::vector<Module> modules;
  std::vector<FrameModule> frameModules;
  std::vector<Rectangle> rectangles;  // written under flags1 bit 15
  std::vector<Frame> frames;
  std::vector<AnimFrame> animFrames;
  std::vector<Animation> animations;
};

inline std::string WriteSpriteFile(const SpriteFileSpec& spec) {
  std::string out;
  const auto u8 = [&](uint32_t value) { out += static_cast<char>(value & 0xFF); };
  // Low byte first, so 0x1234 becomes 34 12. Signed fields are cast to uint16_t before they get
  // here and keep their two's complement bits: -20 is 0xFFEC and is written as EC FF.
  const auto u16 = [&](uint32_t value) {
    u8(value);
    u8(value >> 8);
  };
  const auto u32 = [&](uint32_t value) {
    u16(value);
    u16(value >> 16);
  };
  // The length takes one byte, so a name must not exceed 255 bytes for the prefix to match the
  // text that follows.
  const auto name = [&](const std::string& text) {
    u8(static_cast<uint32_t>(text.size()));
    out += text;
  };
  // Without the flags1 bit the flags2 word is absent from the file, so its options count as off
  // too; otherwise fields would appear that no flag in the file announces.
  const uint32_t flags2 = (spec.flags1 & SpriteData::kHasFlags2) != 0 ? spec.flags2 : 0;
  u16(SpriteData::kMagic);
  u32(spec.flags1);
  if ((spec.flags1 & SpriteData::kHasFlags2) != 0) u32(spec.flags2);
  if ((flags2 & SpriteData::kImageNames) != 0) {
    u16(static_cast<uint32_t>(spec.imageNames.size()));
    for (const std::string& image : spec.imageNames) name(image);
  }
  u16(static_cast<uint32_t>(spec.modules.size()));
  for (const auto& module : spec.modules) {
    u8(module.type);
    u16(module.x);
    u16(module.y);
    // A module of this type is shorter by four bytes, since its width and height are left out.
    if (module.type != SpriteData::kNoSizeModule) {
      u16(module.width);
      u16(module.height);
    }
    if ((flags2 & SpriteData::kModuleNames) != 0) name(module.name);
  }
  u16(static_cast<uint32_t>(spec.frameModules.size()));
  for (const auto& record : spec.frameModules) {
    u16(static_cast<uint16_t>(record.index));
    u16(static_cast<uint16_t>(record.x));
    u16(static_cast<uint16_t>(record.y));
    u8(record.flags);
    if ((flags2 & SpriteData::kFrameModuleTransforms) != 0) {
      u16(static_cast<uint16_t>(record.rotation));
      u16(static_cast<uint16_t>(record.scaleX));
      u16(static_cast<uint16_t>(record.scaleY));
      // Takes the same four bytes that a and b take in an animation frame, but always zero. Being
      // nested, the extra flag adds nothing unless the transform flag is also set.
      if ((flags2 & SpriteData::kExtraTransformValues) != 0) u32(0);
    }
  }
  // Governs two places that must agree: this section and the rectangle count byte inside each
  // frame.
  const bool rectangles = (spec.flags1 & SpriteData::kHasRectangles) != 0;
  if (rectangles) {
    u16(static_cast<uint32_t>(spec.rectangles.size()));
    for (const auto& rectangle : spec.rectangles) {
      u16(static_cast<uint16_t>(rectangle.x));
      u16(static_cast<uint16_t>(rectangle.y));
      u16(rectangle.width);
      u16(rectangle.height);
    }
  }
  u16(static_cast<uint32_t>(spec.frames.size()));
  for (const auto& frame : spec.frames) {
    u8(frame.moduleCount);
    u8(0);
    u16(frame.firstModule);
    if (rectangles) u8(frame.rectangleCount);
    if ((flags2 & SpriteData::kFrameAndAnimNames) != 0) name(frame.name);
  }
  // One block of eight zero bytes per frame, placed after all frame records and without a count of
  // its own; two frames give 16 bytes.
  out.append(8 * spec.frames.size(), '\0');
  u16(static_cast<uint32_t>(spec.animFrames.size()));
  for (const auto& record : spec.animFrames) {
    u8(record.frame);
    u8(record.duration);
    u16(static_cast<uint16_t>(record.x));
    u16(static_cast<uint16_t>(record.y));
    u8(record.flags);
    if ((flags2 & SpriteData::kAnimFrameTransforms) != 0) {
      u16(static_cast<uint16_t>(record.rotation));
      u16(static_cast<uint16_t>(record.scaleX));
      u16(static_cast<uint16_t>(record.scaleY));
      if ((flags2 & SpriteData::kExtraTransformValues) != 0) {
        u16(static_cast<uint16_t>(record.a));
        u16(static_cast<uint16_t>(record.b));
      }
    }
  }
  u16(static_cast<uint32_t>(spec.animations.size()));
  for (const auto& animation : spec.animations) {
    u8(animation.frameCount);
    u8(0);
    u16(animation.firstFrame);
    if ((flags2 & SpriteData::kFrameAndAnimNames) != 0) name(animation.name);
  }
  return out;
}

// A small sprite with every section: three modules (one without size), two frames (the second
// nests the first), three animation frames in one animation, all named.
inline SpriteFileSpec SampleSprite() {
  SpriteFileSpec spec;
  spec.flags1 = SpriteData::kHasFlags2 | SpriteData::kHasRectangles;
  spec.flags2 = SpriteData::kFrameModuleTransforms | SpriteData::kAnimFrameTransforms | SpriteData::kFrameAndAnimNames |
                SpriteData::kImageNames | SpriteData::kModuleNames | SpriteData::kExtraTransformValues;
  spec.imageNames = {"page"};
  spec.modules = {{0, 0, 0, 8, 4, "red"}, {0, 8, 0, 4, 8, "green"}, {SpriteData::kNoSizeModule, 1, 2, 0, 0, "mark"}};
  // The last record's index 0 refers to a frame, not a module, because of its nested flag.
  // Trailing fields left out keep their defaults, such as a scale of 100.
  spec.frameModules = {{0, 0, 0, 0}, {1, 10, 0, SpriteData::kQuarterTurn}, {0, 1, 1, SpriteData::kNestedFrame}};
  spec.rectangles = {{0, 0, 4, 4}};
  spec.frames = {{2, 0, 1, "body"}, {1, 2, 0, "whole"}};
  spec.animFrames = {{0, 2, 0, 0}, {1, 3, 5, 5}, {0, 5, 0, 0, 0, 0, 100, 100, 15, -20}};
  spec.animations = {{3, 0, "spin"}};
  return spec;
}

}  // namespace kovo::testing
