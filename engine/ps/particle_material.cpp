/*
 * Builds the material of a particle definition and supplies the shader texts that fade particles
 * close to the camera. SetupMaterial picks the texts for the blend type, fetches the technique
 * with them, then sets blending and the fade distances on pass 0. ApplyMaterialDesc follows with
 * the file's parameters, textures and culling, and does nothing while there is no pass. Textures
 * come through one replaceable function pointer shared by all definitions.
 */
#include "engine/ps/particle_material.h"

#include "engine/core/log.h"
#include "engine/ps/particle_def.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture_loader.h"

namespace ps {

namespace {

using kovo::video::BlendFunc;
using kovo::video::Material;

// The factor is 0 at distance x, 1 at y and linear between: with x 10 and y 12, a w of 11 gives
// 0.5. It reads gl_Position.w, so a vertex shader must write gl_Position before it calls the fade
// function.
const char kFadeHeader[] =
    "uniform highp vec3 _ps_camera_position_;\n"
    "uniform highp vec2 _ps_min_camera_distances_; //x - distance full transparent, y - distance for fully "
    "visible. So y - x is the visibility range \n"
    "float _ps_computeFadeFactor_()\n"
    "{\n"
    "\thighp float range = _ps_min_camera_distances_.y - _ps_min_camera_distances_.x;\n"
    "\thighp float factor = (gl_Position.w - _ps_min_camera_distances_.x) / range;\n"
    "\treturn clamp(factor, 0.0, 1.0);\n"
    "}\n";
const char kVertexFadeAlpha[] =
    "lowp vec4 _ps_fadeOut_(lowp vec4 color) { color.a *= _ps_computeFadeFactor_(); return color; }\n";
// Scaling the colour takes it towards black, which adds nothing under additive blending; alpha
// would have no effect on those factors.
const char kVertexFadeColour[] =
    "lowp vec4 _ps_fadeOut_(lowp vec4 color) { color.rgb *= _ps_computeFadeFactor_(); return color; }\n";
// The fragment versions compute no distance; the calling shader passes in the factor.
const char kFragmentFadeAlpha[] =
    "lowp vec4 _ps_fadeOut_(lowp vec4 color, lowp float softDepth) { color.a *= softDepth; return color; }\n";
const char kFragmentFadeColour[] =
    "lowp vec4 _ps_fadeOut_(lowp vec4 color, lowp float softDepth) { color.rgb *= softDepth; return color; }\n";

constexpr uint32_t kAlphaBlendType = 1;

// Blend functions of the blend types 0 to 5 (source colour, source alpha, destination colour,
// destination alpha, equation).
const BlendFunc kBlendFuncs[kMaxBlendType + 1] = {
    {kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendOne,
     kovo::video::kBlendAdd},  // additive
    {kovo::video::kBlendSrcAlpha, kovo::video::kBlendSrcAlpha, kovo::video::kBlendInvSrcAlpha,
     kovo::video::kBlendInvSrcAlpha, kovo::video::kBlendAdd},  // alpha blending
    {kovo::video::kBlendZero, kovo::video::kBlendZero, kovo::video::kBlendInvSrcColor,
     kovo::video::kBlendInvSrcColor, kovo::video::kBlendAdd},  // darkens
    {kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendInvSrcColor,
     kovo::video::kBlendInvSrcColor, kovo::video::kBlendAdd},  // screen
    {kovo::video::kBlendDstColor, kovo::video::kBlendDstColor, kovo::video::kBlendOne, kovo::video::kBlendOne,
     kovo::video::kBlendAdd},  // destination-weighted add
    {kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendZero, kovo::video::kBlendZero,
     kovo::video::kBlendAdd},  // opaque
};

std::shared_ptr<kovo::video::Texture> FromTextureLoader(const kovo::String& name) {
  return kovo::video::TextureLoader::GetInstance().Get(name);
}

// Never null, because SetTextureSource replaces null by the default, so callers use it unchecked.
TextureSource g_textureSource = &FromTextureLoader;

bool BindsNothing(const kovo::String& name) { return name.IsEmpty() || name == "unused" || name == "- None -"; }

}  // namespace

// The source is asked while a description is being applied, so a change does not rebind textures
// of definitions already set up.
void SetTextureSource(TextureSource source) { g_textureSource = source != nullptr ? source : &FromTextureLoader; }
TextureSource GetTextureSource() { return g_textureSource; }

// Both output pointers are written on every path and must not be null.
void GetFadeTexts(uint32_t type, kovo::String* vertexText, kovo::String* fragmentText) {
  kovo::String vertex(kFadeHeader);
  if (type > kMaxBlendType) {
    *vertexText = vertex;
    *fragmentText = kovo::String();
    return;
  }
  const bool alpha = type == kAlphaBlendType;
  vertex.Append(alpha ? kVertexFadeAlpha : kVertexFadeColour);
  *vertexText = vertex;
  *fragmentText = kovo::String(alpha ? kFragmentFadeAlpha : kFragmentFadeColour);
}

void ParticleDef::SetupMaterial(const kovo::String& techniqueName, uint32_t type) {
  blendType = type;
  kovo::String vertexText;
  kovo::String fragmentText;
  GetFadeTexts(type, &vertexText, &fragmentText);
  // A later call keeps the same Material object and only exchanges its technique, so other holders
  // of the pointer see the change.
  if (material == nullptr) material = std::make_shared<Material>();
  material->SetTechnique(kovo::video::RenderTechniqueMgr::GetInstance().Get(techniqueName, vertexText, fragmentText));
  if (material->GetTechnique() == nullptr || material->GetPassCount() == 0) return;
  // Also guards the table lookup: a type above 5 comes unchecked from the file and leaves the
  // blend state as the technique has it.
  if (type <= kMaxBlendType) {
    kovo::video::RenderState& state = material->EditRenderState(0);
    state.SetBlending(true);
    state.SetBlendFunc(kBlendFuncs[type]);
  }
  FindFadeUniforms();
  if (fadeDistancesUniform >= 0) {
    kovo::video::ShaderParameter distances(kovo::video::kUniformVec2, 1, nullptr);
    // Near 5 with a fade range of 2 gives {5, 7}: invisible up to 5, fully visible from 7. The
    // values are copied here once, so later changes to nearDistance or fadeRange need another
    // SetupMaterial.
    const float values[2] = {nearDistance, nearDistance + fadeRange};
    distances.SetVec2s(0, values, 1);
    material->SetParameterAt(0, fadeDistancesUniform, distances);
  }
}

void ParticleDef::FindFadeUniforms() {
  // Cleared before the early return, so indices of a former technique are not kept when there is
  // no pass to search.
  cameraPositionUniform = -1;
  fadeDistancesUniform = -1;
  if (material == nullptr || material->GetPassCount() == 0) return;
  cameraPositionUniform = material->FindParameter(0, kCameraPositionUniform);
  fadeDistancesUniform = material->FindParameter(0, kFadeDistancesUniform);
}

void ParticleDef::ApplyMaterialDesc() {
  if (material == nullptr || material->GetPassCount() == 0) return;
  for (const auto& [name, value] : materialDesc.parameters) {
    const int32_t index = material->FindParameter(0, name);
    // A name the technique does not know is skipped without a message.
    if (index < 0) continue;
    kovo::video::ShaderParameter parameter(kovo::video::kUniformFloat, 1, nullptr);
    parameter.SetFloats(0, &value, 1);
    material->SetParameterAt(0, index, parameter);
  }
  const kovo::video::MaterialPass& pass = material->GetPass(0);
  for (size_t i = 0; i < materialDesc.textures.size(); ++i) {
    const kovo::String& name = materialDesc.textures[i];
    // The index still advances, so a placeholder keeps its slot: "unused" followed by one real
    // name binds that texture to the second sampler.
    if (BindsNothing(name)) continue;
    // Textures beyond the technique's samplers have no binding to go to.
    if (i >= pass.samplerCount) {
      kovo::log::Print("Particle texture %s: the technique has only %u samplers\n", name.c_str(),
                       static_cast<unsigned>(pass.samplerCount));
      continue;
    }
    material->GetBinding(pass.firstSampler + i).texture = g_textureSource(name);
  }
  // The particle manager groups emitters by the material's state key, and the loop above has
  // written textures straight into the bindings.
  material->ResetKeys();
  material->EditRenderState(0).SetCulling(!materialDesc.doubleSided);
}

}  // namespace ps
