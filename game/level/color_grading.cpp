/*
 * Chooses which colour look-up table the level shows and blends to it over a given time.
 * SetSlotEnabled and SetSlotTexture change the slots and hand each needed transition to
 * StartBlend, which passes the texture to the interpolator. Update has to be called with the frame
 * time for a blend to advance, and GetCurrentLut reads the result.
 */
#include "game/level/color_grading.h"

#include "engine/core/log.h"
#include "engine/ext/lut_interpolator.h"
#include "engine/video/driver.h"

namespace {
ColorGradingStack* g_instance = nullptr;
}  // namespace

ColorGradingStack::ColorGradingStack() {
  g_instance = this;
  if (kovo::video::GetCurrentDriver() != nullptr) {
    interpolator_ = std::make_unique<kovo::LutInterpolator>(kLutWidth, kLutHeight);
  }
}

ColorGradingStack::~ColorGradingStack() {
  // A newer stack may have registered itself already; its pointer must survive the destruction of
  // the older one.
  if (g_instance == this) g_instance = nullptr;
}

ColorGradingStack* ColorGradingStack::GetInstance() { return g_instance; }

bool ColorGradingStack::IsValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }

int32_t ColorGradingStack::FindTopSlot() const {
  for (int32_t slot = kSlotCount - 1; slot >= 0; --slot) {
    if (slots_[slot].enabled) return slot;
  }
  return 0;
}

bool ColorGradingStack::SetSlotEnabled(int32_t slot, bool enabled, uint32_t blendMs) {
  if (!IsValidSlot(slot)) {
    kovo::log::Print("ColorGradingStack: slot %d is not one of 0 to %d", slot, kSlotCount - 1);
    return false;
  }
  if (!enabled) {
    // FindTopSlot also returns 0 when nothing is enabled, so the slot's own flag is tested too,
    // and both before the flag is cleared.
    const bool wasTop = slots_[slot].enabled && FindTopSlot() == slot;
    slots_[slot].enabled = false;
    if (!wasTop) return true;
    // Back to the highest enabled slot below; with none the output stays.
    for (int32_t below = slot - 1; below >= 0; --below) {
      if (slots_[below].enabled) {
        StartBlend(below, blendMs);
        break;
      }
    }
    return true;
  }
  // Looked up before the new flag is set. With slot 2 enabled, enabling 5 finds 2, clears it and
  // blends to 5; looked up afterwards it would find 5 and return without a blend. A lower slot
  // takes over from a higher one in the same way.
  const int32_t top = FindTopSlot();
  slots_[slot].enabled = true;
  if (slot == top) return true;
  slots_[top].enabled = false;
  StartBlend(slot, blendMs);
  return true;
}

bool ColorGradingStack::IsSlotEnabled(int32_t slot) const { return IsValidSlot(slot) && slots_[slot].enabled; }

bool ColorGradingStack::SetSlotTexture(int32_t slot, const kovo::video::TexturePtr& texture, uint32_t blendMs) {
  if (!IsValidSlot(slot)) {
    kovo::log::Print("ColorGradingStack: slot %d is not one of 0 to %d", slot, kSlotCount - 1);
    return false;
  }
  // A null texture counts as success and keeps the stored one.
  if (texture == nullptr) return true;
  slots_[slot].texture = texture;
  if (slot == scriptSlot_) StartBlend(slot, blendMs);
  return true;
}

kovo::video::TexturePtr ColorGradingStack::GetSlotTexture(int32_t slot) const {
  return IsValidSlot(slot) ? slots_[slot].texture : kovo::video::TexturePtr();
}

// Callers pass a checked slot; it indexes the array directly here.
void ColorGradingStack::StartBlend(int32_t slot, uint32_t blendMs) {
  const kovo::video::TexturePtr& texture = slots_[slot].texture;
  if (texture == nullptr) {
    if (!emptyBlendReported_) {
      kovo::log::Print("ColorGradingStack: slot %d has no table yet; the grading stays", slot);
      emptyBlendReported_ = true;
    }
    return;
  }
  blendTarget_ = texture;
  blendMs_ = blendMs;
  ++blendCount_;
  if (interpolator_ != nullptr) interpolator_->Start(texture, blendMs);
}

void ColorGradingStack::Update(uint32_t frameMs) {
  if (interpolator_ != nullptr) interpolator_->Update(frameMs);
}

kovo::video::TexturePtr ColorGradingStack::GetCurrentLut() const {
  return interpolator_ != nullptr ? interpolator_->GetTexture() : kovo::video::TexturePtr();
}
