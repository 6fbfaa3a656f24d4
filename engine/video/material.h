#pragma once

// Materials: the per-object instance of a render technique, a plain copyable value. It holds its
// own copy of every pass's render state, a block of values for the uniforms the technique lets
// materials set, a texture binding per material sampler, a colour and a draw layer; cached state
// keys make equal-state checks of the draw path one integer comparison.

#include <cstdint>
#include <memory>

#include <boost/container/small_vector.hpp>

#include "engine/core/interned_string.h"
#include "engine/video/render_state.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture.h"
#include "engine/video/video_math.h"

namespace kovo::video {

// The texture bound to one material sampler and how it is sampled.
struct SamplerBinding {
  SamplerBinding();
  SamplerBinding(const SamplerBinding& other);
  SamplerBinding& operator=(const SamplerBinding& other);
  ~SamplerBinding();

  // The texture matrix, created as the identity on first use.
  Matrix4& GetMatrix();

  TexturePtr texture;
  TexturePtr alphaTexture;
  std::unique_ptr<Matrix4> matrix;
  bool hasMatrix = false;
  uint8_t anisotropy = 0;
  uint8_t maxLevel = 255;
  uint8_t wrapS = 0;
  uint8_t wrapT = 0;
  uint8_t filter = 1;
  uint8_t mipmapping = 1;
};

// The material's record of one technique pass.
struct MaterialPass {
  uint32_t key = 0;
  uint32_t tagMask = 0;
  RenderState renderState;
  uint16_t valueOffset = 0;
  uint16_t firstSampler = 0;
  uint16_t samplerCount = 0;
};

class Material {
 public:
  Material();
  Material(const Material& other);
  Material& operator=(const Material& other);
  ~Material();

  // The technique the manager returns for the name (none when it is not found).
  void SetTechnique(const String& name);
  // Re-lays the material out for the technique: one record per pass, every uniform at its
  // default, bindings that survive the resize keep their textures.
  void SetTechnique(const RenderTechniquePtr& technique);
  RenderTechnique* GetTechnique() const { return m_technique.get(); }
  const RenderTechniquePtr& GetTechniquePtr() const { return m_technique; }
  void Reset();

  void SetColor(uint32_t color);
  uint32_t GetColor() const { return m_color; }
  void SetDrawLayer(int32_t layer);
  int32_t GetDrawLayer() const { return m_drawLayer; }

  // Index of the pass's material uniform of that name (once a program was built for the pass),
  // or -1.
  int32_t FindParameter(uint32_t pass, const String& name) const;
  // Writes the value into the uniform's slot, clamped to the declared limits; a value larger than
  // the slot is cut to it.
  void SetParameterAt(uint32_t pass, int32_t index, const ShaderParameter& value);
  bool SetParameter(uint32_t pass, const String& name, const ShaderParameter& value);
  // A view of the uniform's slot typed like the technique's uniform; writes through it change the
  // material without resetting the keys.
  ShaderParameter GetParameter(uint32_t pass, int32_t index);
  // A copy of the uniform's value in storage of its own, typed like the technique's uniform; an
  // empty parameter for a pass or index out of range.
  ShaderParameter GetParameterValue(uint32_t pass, int32_t index) const;
  // The technique pass's uniform entry, or null for a pass or index out of range.
  const ShaderParameter* GetParameterDecl(uint32_t pass, int32_t index) const;
  // The uniform's bytes, or null for a pass or index out of range.
  const uint8_t* GetParameterData(uint32_t pass, int32_t index) const;
  uint8_t* GetParameterData(uint32_t pass, int32_t index);

  // The pass's binding of the material sampler of that name, or null.
  SamplerBinding* FindSampler(uint32_t pass, const String& name);
  // FindSampler, resetting the keys when found (the caller is about to change the binding).
  SamplerBinding* GetSampler(uint32_t pass, const String& name);

  uint32_t GetPassKey(uint32_t pass) const;
  uint32_t GetStateKey() const;
  bool Equals(const Material& other) const;
  bool PassEquals(const Material& other, uint32_t pass) const;
  void ResetKeys();

  size_t GetPassCount() const { return m_passes.size(); }
  MaterialPass& GetPass(uint32_t pass) { return m_passes[pass]; }
  const MaterialPass& GetPass(uint32_t pass) const { return m_passes[pass]; }
  // The render state of a pass (resets the keys, as the caller means to change it).
  RenderState& EditRenderState(uint32_t pass);
  SamplerBinding& GetBinding(size_t index) { return m_samplers[index]; }
  const SamplerBinding& GetBinding(size_t index) const { return m_samplers[index]; }
  size_t GetBindingCount() const { return m_samplers.size(); }
  size_t GetValueSize() const { return m_values.size(); }
  uint32_t GetAttributeMask() const { return m_attributeMask; }
  // The render tags the material draws in (bit n: tag n): the union of its passes' tags once a
  // technique is set. A caller that moves a pass to another tag sets the material's mask too, as
  // the scene's tag lists read it.
  uint32_t GetTagMask() const { return m_tagMask; }
  void SetTagMask(uint32_t mask);

 private:
  static bool BindingsEqual(const SamplerBinding& a, const SamplerBinding& b);

  uint32_t m_color = 0xFFFFFFFFu;
  int32_t m_drawLayer = 0;
  RenderTechniquePtr m_technique;
  boost::container::small_vector<uint8_t, 64> m_values;
  boost::container::small_vector<SamplerBinding, 2> m_samplers;
  mutable boost::container::small_vector<MaterialPass, 1> m_passes;
  uint32_t m_attributeMask = 0;
  uint32_t m_tagMask = 0;
  mutable uint32_t m_stateKey = 0;
};

// Installs the render job's readiness test of materials (a technique with at least one pass).
void InstallMaterialReadyCheck();

}  // namespace kovo::video
