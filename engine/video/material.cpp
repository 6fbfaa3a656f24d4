/*
 * Holds a material's own copy of what its technique declares: one block of uniform bytes and one
 * array of sampler bindings, both cut into consecutive ranges, a range for each pass. SetTechnique
 * lays out the ranges and fills in defaults; lookups then turn a pass and a name into an index,
 * and the index into a place in those arrays. Hash keys for each pass and for the whole material
 * are worked out on demand and cached, with 0 meaning not computed. The setters clear these keys,
 * and the comparisons use them only to reject quickly before comparing the contents.
 */
#include "engine/video/material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/video/render_job.h"

namespace kovo::video {

namespace {

constexpr uint32_t kGolden = 0x9E3779B9u;

// Mixes v into h so that order matters: swapping two values generally changes the result. Starting
// from 0 it gives v + kGolden, so Combine(0, 0) is 0x9E3779B9 and a zero field still leaves a mark
// on the hash.
uint32_t Combine(uint32_t h, uint32_t v) { return h ^ (v + kGolden + (h << 6) + (h >> 2)); }

// Hashes the address, not the object behind it, and keeps the low 32 bits. Null gives kGolden.
// Keys built on this mean something only within one run of the program.
uint32_t PointerSeed(const void* pointer) {
  const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
  return value + (value >> 3) + kGolden;
}

// Copies the bits through memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

bool NearlyEqual(float a, float b) {
  constexpr float kEpsilon = 1.0f / 8388608.0f;  // 2^-23
  const float m = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= (m > 1.0f ? m * kEpsilon : kEpsilon);
}

// Both pass counts are tested because they can differ: Reset drops the technique but leaves
// m_passes at its old size, and m_passes is sized in SetTechnique, not here.
bool MaterialReady(const Material* material) {
  return material != nullptr && material->GetTechnique() != nullptr &&
         material->GetTechnique()->GetPassCount() != 0 && material->GetPassCount() != 0;
}

}  // namespace

void InstallMaterialReadyCheck() { SetMaterialReadyCheck(&MaterialReady); }

// --- SamplerBinding --------------------------------------------------------------------------

SamplerBinding::SamplerBinding() : filter(GetDefaultSamplerFilter()) {}

// The matrix pointer starts out null, so the assignment allocates one only if the other binding
// has one.
SamplerBinding::SamplerBinding(const SamplerBinding& other) { *this = other; }

SamplerBinding& SamplerBinding::operator=(const SamplerBinding& other) {
  if (this == &other) return *this;
  texture = other.texture;
  alphaTexture = other.alphaTexture;
  anisotropy = other.anisotropy;
  maxLevel = other.maxLevel;
  wrapS = other.wrapS;
  wrapT = other.wrapT;
  filter = other.filter;
  mipmapping = other.mipmapping;
  hasMatrix = other.hasMatrix;
  // The matrix is copied by value, so two bindings do not share one. When the other has none,
  // storage already held here stays allocated, and the copied hasMatrix tells whether it counts.
  if (other.matrix != nullptr) {
    if (matrix == nullptr) matrix = std::make_unique<Matrix4>();
    *matrix = *other.matrix;
  }
  return *this;
}

SamplerBinding::~SamplerBinding() = default;

// Asking for the matrix switches it on, even if the caller only reads it: hasMatrix then makes it
// part of the key and of the comparison.
Matrix4& SamplerBinding::GetMatrix() {
  if (matrix == nullptr) matrix = std::make_unique<Matrix4>();
  hasMatrix = true;
  return *matrix;
}

// --- Material --------------------------------------------------------------------------------

Material::Material() = default;

Material::Material(const Material& other) { *this = other; }

// The cached keys come along, both m_stateKey and those inside m_passes; they stay right because
// everything they were hashed from is copied too. The technique itself is shared, not cloned.
Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  m_stateKey = other.m_stateKey;
  m_color = other.m_color;
  m_drawLayer = other.m_drawLayer;
  m_technique = other.m_technique;
  m_values.assign(other.m_values.begin(), other.m_values.end());
  m_samplers.resize(other.m_samplers.size());
  for (size_t i = 0; i < other.m_samplers.size(); ++i) m_samplers[i] = other.m_samplers[i];
  m_passes.assign(other.m_passes.begin(), other.m_passes.end());
  m_attributeMask = other.m_attributeMask;
  m_tagMask = other.m_tagMask;
  return *this;
}

Material::~Material() = default;

// Needed after a change to anything hashed. The state key is built from the pass keys, so both
// levels are cleared together; a pass key left behind would feed the old value into the next state
// key.
void Material::ResetKeys() {
  m_stateKey = 0;
  for (MaterialPass& pass : m_passes) pass.key = 0;
}

void Material::SetTechnique(const String& name) { SetTechnique(RenderTechniqueMgr::GetInstance().Get(name)); }

// Rebuilds the layout from the technique. A null technique has no passes, so all arrays become
// empty and both masks stay 0.
void Material::SetTechnique(const RenderTechniquePtr& technique) {
  ResetKeys();
  m_technique = technique;
  m_attributeMask = 0;
  m_tagMask = 0;
  const size_t passCount = technique != nullptr ? technique->GetPassCount() : 0;
  m_passes.resize(passCount);
  for (MaterialPass& pass : m_passes) pass.key = 0;

  // Totals come first so that each array is resized once, before the offsets are handed out.
  // Passes with totalSize 64 and 32 and with 2 and 3 samplers give 96 bytes and 5 bindings; the
  // second pass then starts at byte 64 and binding 2.
  size_t totalValues = 0;
  size_t totalSamplers = 0;
  for (size_t p = 0; p < passCount; ++p) {
    totalValues += technique->GetPass(p)->materialInputs.totalSize;
    totalSamplers += technique->GetPass(p)->materialInputs.samplers.Size();
  }
  m_values.resize(totalValues);
  m_samplers.resize(totalSamplers);

  size_t valueOffset = 0;
  size_t bindingIndex = 0;
  for (size_t p = 0; p < passCount; ++p) {
    const RenderPass& source = *technique->GetPass(p);
    const ShaderInputs& inputs = source.materialInputs;
    MaterialPass& pass = m_passes[p];
    pass.valueOffset = static_cast<uint16_t>(valueOffset);
    // Defaults are written at the running sum of the uniform sizes, while GetParameterData reads
    // at inputs.offsets. The two must describe the same packing. A uniform without data still
    // moves the cursor, so the ones after it keep their places.
    size_t cursor = valueOffset;
    for (const ShaderParameter& uniform : inputs.uniforms.items) {
      const size_t size = uniform.GetByteSize();
      if (size != 0 && uniform.GetData() != nullptr) std::memcpy(m_values.data() + cursor, uniform.GetData(), size);
      cursor += size;
    }
    valueOffset += inputs.totalSize;
    pass.firstSampler = static_cast<uint16_t>(bindingIndex);
    pass.samplerCount = static_cast<uint16_t>(inputs.samplers.Size());
    for (const SamplerInput& sampler : inputs.samplers.items) {
      SamplerBinding& binding = m_samplers[bindingIndex++];
      binding.wrapS = sampler.wrapS;
      binding.wrapT = sampler.wrapT;
      binding.filter = sampler.filter;
      binding.anisotropy = static_cast<uint8_t>(sampler.anisotropy);
    }
    pass.tagMask = source.GetTagBit();
    m_tagMask |= pass.tagMask;
    pass.renderState = source.renderState;
    // Collects the vertex attributes that either set of inputs uses, over all passes, one bit for
    // each semantic: semantic 5 sets 0x20. The test against 32 keeps the shift within the width of
    // the mask.
    for (const ShaderInputs* side : {&source.materialInputs, &source.fixedInputs}) {
      for (const AttributeInput& attribute : side->attributes.items) {
        if (attribute.bound && attribute.semantic < 32) m_attributeMask |= 1u << attribute.semantic;
      }
    }
  }
}

// m_passes, m_values and the sampler array keep their sizes here, so a pass index can still be in
// range while there is no technique. That is why the lookups test m_technique as well as the pass.
void Material::Reset() {
  m_color = 0xFFFFFFFFu;
  m_drawLayer = 0;
  m_technique.reset();
  for (SamplerBinding& binding : m_samplers) {
    binding.texture.reset();
    binding.alphaTexture.reset();
  }
  m_attributeMask = 0;
  m_tagMask = 0;
  ResetKeys();
}

// Replaces the union of tag bits that SetTechnique gathered; the tagMask of each pass is left as
// it was.
void Material::SetTagMask(uint32_t mask) {
  m_tagMask = mask;
  ResetKeys();
}

void Material::SetColor(uint32_t color) {
  m_color = color;
  ResetKeys();
}

void Material::SetDrawLayer(int32_t layer) {
  m_drawLayer = layer;
  ResetKeys();
}

// The keys are cleared before the caller makes its edit, so the reference is for immediate use:
// once a key has been computed again, a later write through the same reference would not clear it.
// The pass index is not checked and must be below the number of passes.
RenderState& Material::EditRenderState(uint32_t pass) {
  ResetKeys();
  return m_passes[pass].renderState;
}

// Gives -1 for an unbound uniform as well as for an unknown name. The index counts within the
// uniforms of that pass and also selects the matching entry in offsets, sizes, minimums and
// maximums.
int32_t Material::FindParameter(uint32_t pass, const String& name) const {
  if (m_technique == nullptr || pass >= m_passes.size() || pass >= m_technique->GetPassCount()) return -1;
  const ShaderInputs& inputs = m_technique->GetPass(pass)->materialInputs;
  const int32_t index = inputs.uniforms.Find(name);
  if (index < 0 || (inputs.uniforms.items[index].flags & ShaderParameter::kBound) == 0) return -1;
  return index;
}

const ShaderParameter* Material::GetParameterDecl(uint32_t pass, int32_t index) const {
  if (m_technique == nullptr || pass >= m_passes.size() || pass >= m_technique->GetPassCount() || index < 0) {
    return nullptr;
  }
  const ShaderInputs& inputs = m_technique->GetPass(pass)->materialInputs;
  if (static_cast<size_t>(index) >= inputs.uniforms.Size()) return nullptr;
  return &inputs.uniforms.items[index];
}

const uint8_t* Material::GetParameterData(uint32_t pass, int32_t index) const {
  return const_cast<Material*>(this)->GetParameterData(pass, index);
}

// The pointer leads into m_values, so it goes stale when SetTechnique or an assignment resizes
// that block.
uint8_t* Material::GetParameterData(uint32_t pass, int32_t index) {
  if (GetParameterDecl(pass, index) == nullptr) return nullptr;
  const ShaderInputs& inputs = m_technique->GetPass(pass)->materialInputs;
  const size_t offset = static_cast<size_t>(m_passes[pass].valueOffset) + inputs.offsets[index];
  // Refuses a slot that would run past the block: offset 64 with size 16 ends at 80, which does
  // not fit in 72 bytes. A slot of size 0 also gives null.
  if (offset + inputs.sizes[index] > m_values.size() || inputs.sizes[index] == 0) return nullptr;
  return m_values.data() + offset;
}

// The result refers to the bytes in m_values instead of copying them, so it must not outlive the
// current layout. GetParameterValue gives a detached copy.
ShaderParameter Material::GetParameter(uint32_t pass, int32_t index) {
  const ShaderParameter* decl = GetParameterDecl(pass, index);
  if (decl == nullptr) return ShaderParameter();
  return ShaderParameter(decl->GetType(), static_cast<uint16_t>(decl->GetCount()), GetParameterData(pass, index));
}

ShaderParameter Material::GetParameterValue(uint32_t pass, int32_t index) const {
  const ShaderParameter* decl = GetParameterDecl(pass, index);
  const uint8_t* data = GetParameterData(pass, index);
  if (decl == nullptr || data == nullptr) return ShaderParameter();
  ShaderParameter value(decl->GetType(), static_cast<uint16_t>(decl->GetCount()), nullptr);
  const ShaderInputs& inputs = m_technique->GetPass(pass)->materialInputs;
  // Takes the smaller of the two sizes, so neither the slot nor the new value is overrun if they
  // disagree.
  std::memcpy(value.GetData(), data, std::min<size_t>(value.GetByteSize(), inputs.sizes[index]));
  return value;
}

void Material::SetParameterAt(uint32_t pass, int32_t index, const ShaderParameter& value) {
  const ShaderParameter* decl = GetParameterDecl(pass, index);
  if (decl == nullptr) return;
  const ShaderInputs& inputs = m_technique->GetPass(pass)->materialInputs;
  // A value of another size is cut (or padded) to the slot: the view never writes past it.
  ShaderParameter source = value;
  if (source.GetType() != decl->GetType() || source.GetCount() != decl->GetCount()) {
    ShaderParameter fitted(decl->GetType(), static_cast<uint16_t>(decl->GetCount()), nullptr);
    if (fitted.GetData() != nullptr && source.GetData() != nullptr) {
      // Raw bytes are moved with no conversion between types: an integer 1 given to a float slot
      // arrives with the bit pattern of the integer, not as 1.0.
      std::memcpy(fitted.GetData(), source.GetData(), std::min(fitted.GetByteSize(), source.GetByteSize()));
    }
    source = fitted;
  }
  ShaderParameter view(decl->GetType(), static_cast<uint16_t>(decl->GetCount()), GetParameterData(pass, index));
  // Writing through the view changes m_values directly, held to the declared minimum and maximum
  // of this uniform. The keys are cleared after that.
  view.AssignClamped(source, inputs.minimums[index], inputs.maximums[index]);
  ResetKeys();
}

bool Material::SetParameter(uint32_t pass, const String& name, const ShaderParameter& value) {
  const int32_t index = FindParameter(pass, name);
  if (index < 0) return false;
  SetParameterAt(pass, index, value);
  return true;
}

// Leaves the keys alone, for callers that only look. The sampler's index within its pass is added
// to firstSampler: index 1 in a pass starting at binding 2 is m_samplers[3].
SamplerBinding* Material::FindSampler(uint32_t pass, const String& name) {
  if (m_technique == nullptr || pass >= m_passes.size() || pass >= m_technique->GetPassCount()) return nullptr;
  const ShaderInputs& inputs = m_technique->GetPass(pass)->materialInputs;
  const int32_t index = inputs.samplers.Find(name);
  if (index < 0 || !inputs.samplers.items[index].bound) return nullptr;
  const size_t at = static_cast<size_t>(m_passes[pass].firstSampler) + static_cast<size_t>(index);
  return at < m_samplers.size() ? &m_samplers[at] : nullptr;
}

// The caller may change the binding it gets, so the keys are cleared beforehand; as with
// EditRenderState, it should be fetched anew for each round of changes.
SamplerBinding* Material::GetSampler(uint32_t pass, const String& name) {
  SamplerBinding* binding = FindSampler(pass, name);
  if (binding != nullptr) ResetKeys();
  return binding;
}

// Hashes render state, technique, colour, layer, uniform bytes and samplers, and stores the result
// although the method is const. The tag mask, alphaTexture and maxLevel are not hashed, so equal
// keys do not prove equal passes; PassEquals settles that.
uint32_t Material::GetPassKey(uint32_t passIndex) const {
  MaterialPass& pass = m_passes[passIndex];
  // A hash that happens to come out as 0 is simply computed again on each call, with the same
  // result.
  if (pass.key != 0) return pass.key;
  const RenderState& state = pass.renderState;
  uint32_t b = Combine(0, state.flags);
  b = Combine(b, state.blendFunc.srcColor);
  b = Combine(b, state.blendFunc.dstColor);
  b = Combine(b, state.cullFace);
  b = Combine(b, state.depthFunc);
  uint32_t a = PointerSeed(m_technique.get());
  a = Combine(a, m_color);
  a = Combine(a, static_cast<uint32_t>(m_drawLayer));
  uint32_t key = Combine(a, b);
  if (m_technique != nullptr && passIndex < m_technique->GetPassCount()) {
    const ShaderInputs& inputs = m_technique->GetPass(passIndex)->materialInputs;
    for (size_t i = 0; i < inputs.uniforms.Size(); ++i) {
      const ShaderParameter& decl = inputs.uniforms.items[i];
      const uint8_t* data = GetParameterData(passIndex, static_cast<int32_t>(i));
      if (data == nullptr) continue;
      // Counts 32-bit words: an integer uniform has one per element, another type its byte size
      // divided by 4. Two elements of a 16-byte type make 2 * 16 / 4 = 8 words.
      const uint32_t words =
          decl.GetType() == kUniformInt ? decl.GetCount() : decl.GetCount() * GetUniformTypeSize(decl.GetType()) / 4;
      uint32_t l = 0;
      for (uint32_t w = 0; w < words; ++w) {
        uint32_t word;
        std::memcpy(&word, data + 4 * w, 4);
        l = Combine(l, word);
      }
      key = Combine(key, l);
    }
  }
  for (uint32_t i = 0; i < pass.samplerCount; ++i) {
    const size_t at = static_cast<size_t>(pass.firstSampler) + i;
    if (at >= m_samplers.size()) break;
    const SamplerBinding& binding = m_samplers[at];
    uint32_t h = PointerSeed(binding.texture.get());
    if (binding.hasMatrix && binding.matrix != nullptr) {
      // Four of the sixteen elements go into the hash. Matrices that differ only elsewhere share a
      // key and are told apart by BindingsEqual.
      for (int element : {0, 2, 4, 6}) h = Combine(h, FloatBits(binding.matrix->m[element]));
    }
    h = Combine(h, binding.anisotropy);
    h = Combine(h, binding.wrapS);
    h = Combine(h, binding.wrapT);
    h = Combine(h, binding.filter);
    h = Combine(h, binding.mipmapping);
    key = Combine(key, h);
  }
  pass.key = key;
  return key;
}

// Depends on the order of the passes. Without passes the result is 0, which also reads as not
// computed, so Equals then skips its key test.
uint32_t Material::GetStateKey() const {
  if (m_stateKey != 0) return m_stateKey;
  uint32_t h = 0;
  for (uint32_t i = 0; i < m_passes.size(); ++i) h = Combine(h, GetPassKey(i));
  m_stateKey = h;
  return h;
}

// Textures are compared by identity, not by content.
bool Material::BindingsEqual(const SamplerBinding& a, const SamplerBinding& b) {
  if (a.anisotropy != b.anisotropy || a.maxLevel != b.maxLevel || a.wrapS != b.wrapS || a.wrapT != b.wrapT ||
      a.filter != b.filter || a.mipmapping != b.mipmapping) {
    return false;
  }
  if (a.texture.get() != b.texture.get() || a.alphaTexture.get() != b.alphaTexture.get()) return false;
  // A matrix counts only when it is switched on and allocated, so storage left over from an
  // earlier use does not make two bindings differ.
  const bool aMatrix = a.hasMatrix && a.matrix != nullptr;
  const bool bMatrix = b.hasMatrix && b.matrix != nullptr;
  if (aMatrix != bMatrix) return false;
  if (!aMatrix) return true;
  for (int i = 0; i < 16; ++i) {
    if (!NearlyEqual(a.matrix->m[i], b.matrix->m[i])) return false;
  }
  return true;
}

// Cached keys can only reject, and only when both sides have one; none is computed here. Equal
// keys still go through the full comparison, since different contents can hash alike.
// m_attributeMask needs no test because it follows from the technique.
bool Material::Equals(const Material& other) const {
  if (m_stateKey != 0 && other.m_stateKey != 0 && m_stateKey != other.m_stateKey) return false;
  if (m_technique.get() != other.m_technique.get()) return false;
  if (m_passes.size() != other.m_passes.size() || m_color != other.m_color || m_drawLayer != other.m_drawLayer ||
      m_tagMask != other.m_tagMask) {
    return false;
  }
  for (size_t i = 0; i < m_passes.size(); ++i) {
    const MaterialPass& a = m_passes[i];
    const MaterialPass& b = other.m_passes[i];
    if (a.key != 0 && b.key != 0 && a.key != b.key) return false;
    if (a.tagMask != b.tagMask || a.valueOffset != b.valueOffset || a.firstSampler != b.firstSampler ||
        a.samplerCount != b.samplerCount || !(a.renderState == b.renderState)) {
      return false;
    }
  }
  // Uniforms are compared byte by byte, so 0.0 and -0.0 count as different, unlike the matrices,
  // which get a tolerance.
  if (m_values.size() != other.m_values.size() ||
      (!m_values.empty() && std::memcmp(m_values.data(), other.m_values.data(), m_values.size()) != 0)) {
    return false;
  }
  if (m_samplers.size() != other.m_samplers.size()) return false;
  for (size_t i = 0; i < m_samplers.size(); ++i) {
    if (!BindingsEqual(m_samplers[i], other.m_samplers[i])) return false;
  }
  return true;
}

// Compares one pass plus the settings shared by the whole material. m_stateKey is not consulted,
// because it also covers the other passes, which may differ without mattering here.
bool Material::PassEquals(const Material& other, uint32_t passIndex) const {
  if (m_technique.get() != other.m_technique.get()) return false;
  if (passIndex >= m_passes.size() || passIndex >= other.m_passes.size()) return false;
  const MaterialPass& a = m_passes[passIndex];
  const MaterialPass& b = other.m_passes[passIndex];
  if (a.key != 0 && b.key != 0 && a.key != b.key) return false;
  if (m_color != other.m_color || m_drawLayer != other.m_drawLayer || m_tagMask != other.m_tagMask) return false;
  if (a.tagMask != b.tagMask || a.valueOffset != b.valueOffset || a.firstSampler != b.firstSampler ||
      a.samplerCount != b.samplerCount || !(a.renderState == b.renderState)) {
    return false;
  }
  // Without a technique the size is 0 and the value comparison is skipped; otherwise only this
  // pass's range of m_values is compared.
  const size_t size =
      m_technique != nullptr && passIndex < m_technique->GetPassCount()
          ? m_technique->GetPass(passIndex)->materialInputs.totalSize
          : 0;
  if (size != 0) {
    if (a.valueOffset + size > m_values.size() || b.valueOffset + size > other.m_values.size()) return false;
    if (std::memcmp(m_values.data() + a.valueOffset, other.m_values.data() + b.valueOffset, size) != 0) return false;
  }
  for (uint32_t i = 0; i < a.samplerCount; ++i) {
    // Binding ranges are checked against both arrays before use, and a range that runs past either
    // one makes the passes unequal.
    const size_t ai = static_cast<size_t>(a.firstSampler) + i;
    const size_t bi = static_cast<size_t>(b.firstSampler) + i;
    if (ai >= m_samplers.size() || bi >= other.m_samplers.size()) return false;
    if (!BindingsEqual(m_samplers[ai], other.m_samplers[bi])) return false;
  }
  return true;
}

}  // namespace kovo::video
