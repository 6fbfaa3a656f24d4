#pragma once

// Blends the colour-grading lookup table in use towards a new one over a given time, so that the
// post effect never switches grading abruptly. Two render targets take turns: each transition
// draws, frame by frame, a weighted mix of the previous result and the new table into the other
// target, which is the one the post effect samples from then on.

#include <cstdint>
#include <memory>

#include "engine/scene/camera.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/texture.h"

namespace kovo {

class LutInterpolator {
 public:
  // Two "T8888" targets "lut0" and "lut1" of the size, made through the current driver, and the
  // material of the technique "lutinterpolator" (samplers: the previous result, then the new table;
  // parameter "weight" of the new table).
  LutInterpolator(uint32_t width, uint32_t height);
  ~LutInterpolator();
  LutInterpolator(const LutInterpolator&) = delete;
  LutInterpolator& operator=(const LutInterpolator&) = delete;

  // Begins a transition to the table over duration (the unit of Update's steps); returns the new
  // current target index.
  int32_t Start(const video::TexturePtr& table, uint32_t duration);
  // Draws one blending step while a transition runs. The step after which the elapsed time passes
  // the duration is the last; it draws with weight 1.
  void Update(uint32_t elapsed);
  // The current target's texture (lut0's before any transition); empty without a driver.
  video::TexturePtr GetTexture() const;

  int32_t GetCurrentIndex() const { return current_; }
  bool IsBlending() const { return elapsed_ <= duration_; }
  // The weight the last drawn step used, for tests.
  float GetLastWeight() const { return lastWeight_; }
  video::Material& GetMaterial() { return material_; }
  const video::RenderTargetPtr& GetTarget(int32_t index) const { return targets_[index & 1]; }

 private:
  video::Material material_;
  int32_t current_ = 0;
  video::RenderTargetPtr targets_[2];
  video::Painter painter_;
  video::PainterVertex quad_[4];
  uint32_t elapsed_ = 1;
  uint32_t duration_ = 0;
  float lastWeight_ = 0.0f;
  scene::Camera camera_;
};

}  // namespace kovo
