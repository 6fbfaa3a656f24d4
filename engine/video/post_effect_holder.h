#pragma once

// The material of one full-screen post effect (anti-aliasing, pixelation, radial blur...).

#include "engine/core/interned_string.h"
#include "engine/video/material.h"

namespace kovo::video {

// The holder of one full-screen post effect's material: depth writes off, all colour channels
// written, drawn into a "T888 D16" target.
class PostEffect {
 public:
  explicit PostEffect(const String& techniqueName);
  explicit PostEffect(const Material& material);
  ~PostEffect() = default;

  Material& GetMaterial() { return m_material; }
  const String& GetFormat() const { return m_format; }

 private:
  void Prepare();

  Material m_material;
  String m_format;
};

}  // namespace kovo::video
