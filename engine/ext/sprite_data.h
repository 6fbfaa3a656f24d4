#pragma once

// The content of one ".bsprite" file: modules (rectangles of a texture page), frames (placed
// modules or nested frames), animation frames and animations, with the names that occur once.
// Drawing, texture pages and the cache live in the sprite manager.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/ext/pooled_string.h"

namespace kovo::stream {
class IStream;
}

namespace kovo {

// A 3x3 affine matrix for row vectors, row by row: [a, b, 0, c, d, 0, tx, ty, 1];
// (px, py) maps to (a*px + c*py + tx, b*px + d*py + ty).
struct SpritePlacement {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float MapX(float px, float py) const { return m[0] * px + m[3] * py + m[6]; }
  float MapY(float px, float py) const { return m[1] * px + m[4] * py + m[7]; }
  // The placement that applies first, then second.
  static SpritePlacement Multiply(const SpritePlacement& first, const SpritePlacement& second);
};
using SpriteTransform = SpritePlacement;

class SpriteData {
 public:
  static constexpr uint16_t kMagic = 1503;
  static constexpr uint8_t kNoSizeModule = 0xFD;  // a module without size, never drawn

  // flags1 bits.
  static constexpr uint32_t kHasRectangles = 1u << 15;
  static constexpr uint32_t kHasFlags2 = 1u << 22;
  // flags2 bits.
  static constexpr uint32_t kFrameModuleTransforms = 1u << 0;
  static constexpr uint32_t kAnimFrameTransforms = 1u << 1;
  static constexpr uint32_t kFrameAndAnimNames = 1u << 7;
  static constexpr uint32_t kImageNames = 1u << 10;
  static constexpr uint32_t kModuleNames = 1u << 11;
  static constexpr uint32_t kExtraTransformValues = 1u << 13;
  // Frame-module flags.
  static constexpr uint8_t kMirrorX = 1u << 0;
  static constexpr uint8_t kMirrorY = 1u << 1;
  static constexpr uint8_t kQuarterTurn = 1u << 2;
  static constexpr uint8_t kNestedFrame = 1u << 4;

  struct Module {
    uint8_t type = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
  };
  struct FrameModule {
    int16_t index = 0;  // a module, or a frame with kNestedFrame
    float x = 0, y = 0;
    uint8_t flags = 0;
    SpritePlacement placement;
  };
  struct Frame {
    uint8_t moduleCount = 0;
    uint16_t firstModule = 0;
    uint8_t rectangleCount = 0;
    uint16_t firstRectangle = 0;
  };
  struct Rectangle {
    float x = 0, y = 0, width = 0, height = 0;
  };
  struct AnimFrame {
    uint8_t frame = 0;
    uint8_t duration = 0;
    float x = 0, y = 0;
    uint8_t flags = 0;
    float a = 0, b = 0;
    SpritePlacement placement;
  };
  struct Animation {
    uint8_t frameCount = 0;
    uint16_t firstFrame = 0;
    uint32_t length = 0;  // sum of the durations of its frames
  };
  using NameMap = std::map<String, int32_t, StringLessNoCaseFn>;

  SpriteData() = default;
  virtual ~SpriteData() = default;
  SpriteData(const SpriteData&) = delete;
  SpriteData& operator=(const SpriteData&) = delete;

  // Parses an open stream. False, with the data cleared, for a wrong magic, a short read, an
  // index outside its section or nested frames that contain themselves; name is for the log.
  virtual bool Load(stream::IStream& stream, const char* name = "");
  void Clear();

  const std::vector<Module>& GetModules() const { return m_modules; }
  const std::vector<FrameModule>& GetFrameModules() const { return m_frameModules; }
  const std::vector<Frame>& GetFrames() const { return m_frames; }
  const std::vector<Rectangle>& GetRectangles() const { return m_rectangles; }
  const std::vector<AnimFrame>& GetAnimFrames() const { return m_animFrames; }
  const std::vector<Animation>& GetAnimations() const { return m_animations; }
  const std::vector<String>& GetImageNames() const { return m_imageNames; }
  // Index of a name that occurred once in its section, or -1.
  int32_t FindModule(const String& name) const { return Find(m_moduleNames, name); }
  int32_t FindFrame(const String& name) const { return Find(m_frameNames, name); }
  int32_t FindAnimation(const String& name) const { return Find(m_animationNames, name); }

 protected:
  std::vector<Module> m_modules;
  std::vector<FrameModule> m_frameModules;
  std::vector<Frame> m_frames;
  std::vector<Rectangle> m_rectangles;
  std::vector<AnimFrame> m_animFrames;
  std::vector<Animation> m_animations;
  std::vector<String> m_imageNames;
  NameMap m_moduleNames;
  NameMap m_frameNames;
  NameMap m_animationNames;

 private:
  static int32_t Find(const NameMap& names, const String& name);
  bool Parse(stream::IStream& stream, const char* name);
  bool CheckIndices(const char* name);  // also sums the animation lengths
};

}  // namespace kovo
