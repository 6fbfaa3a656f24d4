/*
 * Sets up a post effect's material, either from a technique name, with depth writes turned off in
 * every pass, or as a copy whose render states stay as given.
 */
#include "engine/video/post_effect_holder.h"

namespace kovo::video {

namespace {
constexpr const char* kPostEffectFormat = "T888 D16";
constexpr uint8_t kAllColourChannels = 15;
}  // namespace

PostEffect::PostEffect(const String& techniqueName) : m_format(kPostEffectFormat) {
  m_material.SetTechnique(techniqueName);
  // Follows SetTechnique, which creates the passes edited here.
  Prepare();
}

PostEffect::PostEffect(const Material& material) : m_material(material), m_format(kPostEffectFormat) {}

void PostEffect::Prepare() {
  for (uint32_t pass = 0; pass < m_material.GetPassCount(); ++pass) {
    RenderState& state = m_material.EditRenderState(pass);
    state.SetDepthWrite(false);
    state.SetColorWriteMask(kAllColourChannels);
  }
}

}  // namespace kovo::video
