/*
 * Turns a pass record's parameters into the state of one material pass: shader values, blending,
 * culling, depth and textures. ApplyToMaterial writes the four value lists and then the render
 * state, while LoadTextures fills the pass's sampler slots; neither needs the other, and both
 * change nothing when the pass index is out of range. The two name tables decide which texts mean
 * a blending preset and which texture names leave their slot alone.
 */
#include "game/level/render_pass_record.h"

#include <algorithm>
#include <array>

#include "engine/core/log.h"
#include "engine/video/material.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture_loader.h"
#include "game/level/chunk_logic.h"
#include "libs/orlet/param.h"

namespace {

using kovo::video::BlendFunc;
namespace v = kovo::video;

// Factors as source colour, source alpha, destination colour, destination alpha; equation add.
constexpr BlendPreset kBlendPresets[] = {
    {"Additive", {v::kBlendOne, v::kBlendOne, v::kBlendOne, v::kBlendOne, v::kBlendAdd}},
    {"Transparent", {v::kBlendSrcAlpha, v::kBlendSrcAlpha, v::kBlendInvSrcAlpha, v::kBlendInvSrcAlpha, v::kBlendAdd}},
    {"Multiply", {v::kBlendZero, v::kBlendZero, v::kBlendSrcColor, v::kBlendSrcColor, v::kBlendAdd}},
    {"ColorBurn", {v::kBlendDstColor, v::kBlendDstColor, v::kBlendOne, v::kBlendOne, v::kBlendAdd}},
    {"Screen", {v::kBlendOne, v::kBlendOne, v::kBlendInvSrcColor, v::kBlendInvSrcColor, v::kBlendAdd}},
    {"Substractive", {v::kBlendZero, v::kBlendZero, v::kBlendInvSrcColor, v::kBlendInvSrcColor, v::kBlendAdd}},
};
// Without a preset: blending off, the source replaces the destination.
constexpr BlendFunc kNoBlend{v::kBlendOne, v::kBlendOne, v::kBlendZero, v::kBlendZero, v::kBlendAdd};

// LoadTextures still lists these names for its caller but never looks them up. The whole name has
// to match: "<Bump>" is skipped, "Bump" is loaded like any other texture.
constexpr const char* kPlaceholderTextures[] = {
    "- None -",      "unused",        "<Ambient>",   "<Diffuse>",    "<Bump>",       "<SpecularCol>", "<SpecularLvl>",
    "<Glossiness>",  "<SelfIllum>",   "<Opacity>",   "<FilterCol>",  "<Reflection>", "<Refraction>",  "<Displacement>",
};

struct Names {
  kovo::String values{"Values"}, vec2Values{"Vec2Values"}, vec3Values{"Vec3Values"}, vec4Values{"Vec4Values"};
  kovo::String blending{"Blending"}, doubleFace{"DoubleFace"}, overrideDepth{"OverrideDepth"};
  kovo::String depthTest{"DepthTest"}, depthWrite{"DepthWrite"}, textures{"Textures"};
};
// Built on the first call and shared from then on, so the strings do not depend on the order in
// which static objects are initialised.
const Names& GetNames() {
  static const Names names;
  return names;
}

// One list of named values: each element's label names the uniform.
void ApplyValues(const orlet::DataEntity& record, const kovo::String& listName, uint32_t type,
                 kovo::video::Material& material, uint32_t pass) {
  const orlet::Param* param = record.FindParam(listName);
  if (param == nullptr) return;
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    const kovo::String name = param->GetLabel(i);
    // The label is the only link to a uniform, so an element without one has nowhere to go.
    if (name.IsEmpty() || SameNameIgnoringCase(name.c_str(), "unused")) continue;
    // Fresh zeros for each element, so that no component carries over from the one before.
    std::array<float, 4> value{};
    bool read = false;
    // The three vector lists share the four-component read; the switch below passes on only what
    // the type holds, so a "Vec2Values" element uses value[0] and value[1].
    if (type == v::kUniformFloat) {
      read = record.GetParamFloat(listName, value[0], i);
    } else {
      read = record.GetParamVec4(listName, value, i);
    }
    // An unreadable element sets nothing, so the uniform keeps its earlier value instead of
    // dropping to zero.
    if (!read) continue;
    // One element of the list's type (the setters count elements, not floats).
    v::ShaderParameter parameter(type, 1, nullptr);
    switch (type) {
      case v::kUniformVec2: parameter.SetVec2s(0, value.data(), 1); break;
      case v::kUniformVec3: parameter.SetVec3s(0, value.data(), 1); break;
      case v::kUniformVec4: parameter.SetVec4s(0, value.data(), 1); break;
      default: parameter.SetFloats(0, value.data(), 1); break;
    }
    material.SetParameter(pass, name, parameter);
  }
}

}  // namespace

// Returns a pointer into the static table, which the caller must not free. Apart from case, a
// record has to spell the name exactly as the table does.
const BlendPreset* RenderPassRecord::FindBlendPreset(const kovo::String& text) {
  for (const BlendPreset& preset : kBlendPresets) {
    if (SameNameIgnoringCase(text.c_str(), preset.name)) return &preset;
  }
  return nullptr;
}

bool RenderPassRecord::IsPlaceholderTexture(const kovo::String& name) {
  for (const char* placeholder : kPlaceholderTextures) {
    if (name == placeholder) return true;
  }
  return false;
}

void RenderPassRecord::ApplyToMaterial(const orlet::DataEntity& passRecord, kovo::video::Material& material,
                                       uint32_t pass) {
  if (pass >= material.GetPassCount()) return;
  const Names& names = GetNames();
  ApplyValues(passRecord, names.values, v::kUniformFloat, material, pass);
  ApplyValues(passRecord, names.vec2Values, v::kUniformVec2, material, pass);
  ApplyValues(passRecord, names.vec3Values, v::kUniformVec3, material, pass);
  ApplyValues(passRecord, names.vec4Values, v::kUniformVec4, material, pass);

  v::RenderState& state = material.EditRenderState(pass);
  // Stays empty when the record has no "Blending"; an empty text matches no preset, so blending
  // goes off.
  kovo::String blending;
  passRecord.GetParamString(names.blending, blending);
  if (const BlendPreset* preset = FindBlendPreset(blending)) {
    state.SetBlending(true);
    // With "Transparent", a source of 1.0 at alpha 0.25 over a destination of 0.2 gives 0.25 * 1.0
    // + 0.75 * 0.2 = 0.4.
    state.SetBlendFunc(preset->func);
    // A blended surface that wrote depth would hide what is drawn behind it later. The branch
    // without a preset does not touch depth writes.
    state.SetDepthWrite(false);
  } else {
    state.SetBlending(false);
    state.SetBlendFunc(kNoBlend);
  }
  bool doubleFace = false;
  passRecord.GetParamBool(names.doubleFace, doubleFace);
  state.SetCulling(!doubleFace);
  bool overrideDepth = false;
  // Has to follow the blending step, so that the record has the last word: a "Transparent" pass
  // with "DepthWrite" true writes depth after all. Each of the two settings is changed only when
  // the record gives it.
  if (passRecord.GetParamBool(names.overrideDepth, overrideDepth) && overrideDepth) {
    bool on = false;
    if (passRecord.GetParamBool(names.depthTest, on)) state.SetDepthTest(on);
    if (passRecord.GetParamBool(names.depthWrite, on)) state.SetDepthWrite(on);
  }
  material.ResetKeys();
}

void RenderPassRecord::LoadTextures(const orlet::DataEntity& passRecord, kovo::video::Material& material,
                                    std::vector<kovo::String>& nameList, uint32_t pass) {
  if (pass >= material.GetPassCount()) return;
  const orlet::Param* param = passRecord.FindParam(GetNames().textures);
  if (param == nullptr) return;
  const v::MaterialPass& passInfo = material.GetPass(pass);
  // Names beyond the pass's samplers are neither loaded nor listed: five names for three samplers
  // give three slots.
  const uint32_t count = std::min<uint32_t>(passInfo.samplerCount, param->GetCount());
  for (uint32_t slot = 0; slot < count; ++slot) {
    kovo::String name;
    passRecord.GetParamString(GetNames().textures, name, slot);
    // Added before the checks below, so empty and placeholder names are listed too and the entries
    // this call appends stay in slot order.
    nameList.push_back(name);
    if (name.IsEmpty() || IsPlaceholderTexture(name)) continue;
    // The bindings of all passes lie in one array: with firstSampler 4, slot 2 is binding 6.
    const size_t binding = size_t{passInfo.firstSampler} + slot;
    // Later slots have higher bindings still, so the loop can end here.
    if (binding >= material.GetBindingCount()) break;
    v::TexturePtr texture = v::TextureLoader::GetInstance().Get(name);
    if (texture == nullptr) {
      kovo::log::Print("%s: texture %s of pass %u did not load; the slot keeps its texture",
                       passRecord.GetName().c_str(), name.c_str(), pass);
      continue;
    }
    material.GetBinding(binding).texture = std::move(texture);
  }
  material.ResetKeys();
}
