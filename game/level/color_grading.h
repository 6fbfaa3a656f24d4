#pragma once

// The level's colour grading: seven prioritised slots (6 the highest), each a 512 x 16 look-up
// table texture and an enabled flag, feeding a LUT interpolator that blends from the table in use
// to a new one. Used as a selector: enabling a slot disables the one enabled before and blends
// to the new slot's table, so at most one slot is enabled at a time.
//
// Disabling the highest enabled slot clears its flag and blends to the highest enabled slot
// below it; when none is left enabled the output keeps the table it shows. Disabling another
// slot only clears its flag.
//
// Slots outside 0 to 6 are refused (false, no change; the getter gives an empty texture). A blend
// to a slot without a texture is not started (logged once): the output stays as it is.

#include <cstdint>
#include <memory>

#include "engine/video/texture.h"

namespace kovo {
class LutInterpolator;
}  // namespace kovo

class ColorGradingStack {
 public:
  static constexpr int32_t kSlotCount = 7;
  static constexpr uint32_t kLutWidth = 512;
  static constexpr uint32_t kLutHeight = 16;

  // Becomes the instance; the interpolator is made through the current video driver (none
  // without one: blends are then only recorded).
  ColorGradingStack();
  ~ColorGradingStack();
  ColorGradingStack(const ColorGradingStack&) = delete;
  ColorGradingStack& operator=(const ColorGradingStack&) = delete;

  // The level's stack, or null.
  static ColorGradingStack* GetInstance();

  // False for a slot outside 0 to 6.
  bool SetSlotEnabled(int32_t slot, bool enabled, uint32_t blendMs);
  bool IsSlotEnabled(int32_t slot) const;
  // Stores a non-null texture; the script slot's texture starts a blend to it at once.
  bool SetSlotTexture(int32_t slot, const kovo::video::TexturePtr& texture, uint32_t blendMs);
  // The slot's texture (a copy of the pointer); empty for a slot outside 0 to 6.
  kovo::video::TexturePtr GetSlotTexture(int32_t slot) const;
  int32_t GetScriptSlot() const { return scriptSlot_; }

  // Advances the interpolator (the level's frame, with post effects on).
  void Update(uint32_t frameMs);
  // The interpolator's current output (empty without a driver).
  kovo::video::TexturePtr GetCurrentLut() const;
  kovo::LutInterpolator* GetInterpolator() const { return interpolator_.get(); }

  // The table the last blend went to and its time (for the level's tests and statistics).
  const kovo::video::TexturePtr& GetBlendTarget() const { return blendTarget_; }
  uint32_t GetBlendMs() const { return blendMs_; }
  uint32_t GetBlendCount() const { return blendCount_; }

 private:
  struct Slot {
    bool enabled = false;
    kovo::video::TexturePtr texture;
  };

  static bool IsValidSlot(int32_t slot);
  // The highest enabled slot, 0 when none is.
  int32_t FindTopSlot() const;
  void StartBlend(int32_t slot, uint32_t blendMs);

  Slot slots_[kSlotCount];
  int32_t scriptSlot_ = 0;
  std::unique_ptr<kovo::LutInterpolator> interpolator_;
  kovo::video::TexturePtr blendTarget_;
  uint32_t blendMs_ = 0;
  uint32_t blendCount_ = 0;
  bool emptyBlendReported_ = false;
};
