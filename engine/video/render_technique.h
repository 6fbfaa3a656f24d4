#pragma once

// Render techniques: how a surface is drawn, read from a technique description in XML. A technique
// is an ordered list of passes, each with its shader inputs (uniforms, vertex attributes, texture
// samplers), its render state, its shader and the render target it draws into. The technique
// manager caches techniques by name so every material naming one shares it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/resource.h"
#include "engine/video/geometry.h"
#include "engine/video/render_state.h"
#include "engine/video/shader_parameter.h"

namespace pugi {
class xml_node;
}

namespace kovo::stream {
class IStream;
}

namespace kovo::video {

class Shader;
class RenderTechnique;

// Texture semantics of a sampler (diffuse ... displacement); 12 is none.
inline constexpr uint8_t kTextureSemanticNone = 12;

// One texture sampler of a pass: where its texture comes from and how it is sampled.
struct SamplerInput {
  bool bound = false;
  bool driverSupplied = false;  // the driver recognised the source
  int32_t binding = -1;         // texture unit once a program is built
  uint32_t sourceCode = 0;      // the driver's code for the source
  uint8_t wrapS = 0;            // 0 repeat, 1 clamp
  uint8_t wrapT = 0;
  uint8_t filter = 1;  // 0 nearest, 1 bilinear, 2 trilinear
  uint8_t semantic = kTextureSemanticNone;
  int32_t uvSet = -1;
  int32_t anisotropy = 0;
  String source;
};

// The filter new samplers start with (the texture loader's default filter).
void SetDefaultSamplerFilter(uint8_t filter);
uint8_t GetDefaultSamplerFilter();

// The semantic and stream name of a mesh source text ("mesh.uv1" -> Uv1, "uv1"); anything without
// the "mesh." prefix is Custom and keeps the whole text as its stream name.
void ParseMeshSource(const char* text, uint8_t* semantic, String* source);

// Names in insertion order with a name -> index map (a repeated name maps to its newest entry).
template <typename T>
struct KeyedList {
  std::vector<String> names;
  std::vector<T> items;
  std::unordered_map<String, int32_t> index;

  int32_t Add(const String& name, const T& item) {
    const int32_t at = static_cast<int32_t>(items.size());
    names.push_back(name);
    items.push_back(item);
    index[name] = at;
    return at;
  }
  int32_t Find(const String& name) const {
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
  }
  size_t Size() const { return items.size(); }
};

// The uniforms, attributes, samplers and alpha samplers of one side of a pass. Uniform values are
// laid out in one block: each uniform's offset is the sum of the sizes before it.
class ShaderInputs {
 public:
  // Appends a uniform (a repeated name maps to the new entry); limits without bound are added
  // when none were appended for it. Returns its index.
  int32_t AddUniform(const String& name, const ShaderParameter& value);
  // The limits of the next uniform to be added.
  void AddUniformLimits(const ShaderParameter& minimum, const ShaderParameter& maximum);
  int32_t AddAttribute(const String& name, const AttributeInput& input);
  // Appends the sampler and its (unnamed) alpha-sampler companion.
  int32_t AddSampler(const String& name, const SamplerInput& input);

  int32_t FindUniform(const String& name) const { return uniforms.Find(name); }
  int32_t FindAttribute(const String& name) const { return attributes.Find(name); }
  int32_t FindSampler(const String& name) const { return samplers.Find(name); }

  KeyedList<ShaderParameter> uniforms;
  std::vector<ShaderParameter> minimums;
  std::vector<ShaderParameter> maximums;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
  uint32_t totalSize = 0;
  KeyedList<AttributeInput> attributes;
  KeyedList<SamplerInput> samplers;
  KeyedList<SamplerInput> alphaSamplers;
};

enum RenderPassType : int32_t { kPassOrdinary = 0, kPassQuad = 1, kPassInvisible = 2 };

// One pass of a technique.
class RenderPass {
 public:
  explicit RenderPass(RenderTechnique* technique);
  virtual ~RenderPass();
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;

  virtual void SetRenderTarget(int32_t slot) { renderTarget = slot; }
  // Reads a "pass" element (an element of another version leaves the defaults).
  void Read(const pugi::xml_node& element);
  // The pass's tag bit, 0 for tags the 32-bit masks cannot hold.
  uint32_t GetTagBit() const { return tag >= 0 && tag < 32 ? 1u << tag : 0u; }

  String name;
  int32_t tag = 0;
  RenderTechnique* technique;
  std::vector<float> lodDistances;
  ShaderInputs materialInputs;
  ShaderInputs fixedInputs;
  std::unique_ptr<Shader> shader;
  RenderState renderState;
  int32_t renderTarget = -1;
  int32_t type = kPassOrdinary;
  // A "shader" element was read.
  bool hasShaderElement = false;
};

// A technique description loaded as a resource.
class RenderTechnique : public Resource {
 public:
  RenderTechnique();
  ~RenderTechnique() override;

  bool SetStream(stream::IStream* stream) override;
  // Reads the description from the stream; true when it has at least one pass.
  bool Load() override;
  void Unload() override;
  // The technique's file or any file it included changed.
  bool HasChanged() override;

  // Reads a description already in memory ("#include" lines expanded first); true when at least
  // one pass was created.
  bool LoadFromText(const std::string& text);
  // First pass of that name, or -1.
  int32_t FindPass(const String& name) const;
  size_t GetPassCount() const { return passes.size(); }
  // Why the last load made no pass (e.g. "has an XML error at offset 3: ..."); empty after a load
  // that made one.
  const std::string& GetRefusal() const { return refusal_; }
  RenderPass* GetPass(size_t index) const { return passes[index].get(); }
  // The draw queue's grouping key of this technique: a number given at creation, in steps of 256
  // so that a pass index fits below it. Unlike the technique's address it is the same in every
  // run, so draws that tie on everything else are flushed in the same order each time.
  uint32_t GetSortBase() const { return sortBase_; }

  String extraFragmentText;
  String extraVertexText;
  std::vector<std::unique_ptr<RenderPass>> passes;
  uint32_t tagMask = 0;
  bool readsPrevious = false;
  std::vector<std::shared_ptr<stream::IStream>> includes;

 private:
  void ReadTechnique(const pugi::xml_node& element);

  uint32_t sortBase_;
  std::string refusal_;
};

using RenderTechniquePtr = std::shared_ptr<RenderTechnique>;

// The process-wide technique cache, keyed by (name with extension, extra vertex text, extra
// fragment text).
class RenderTechniqueMgr {
 public:
  static RenderTechniqueMgr& GetInstance();
  static void DestroyInstance();

  RenderTechniquePtr Get(const String& name);
  // The cached technique, else a newly loaded one; null (and nothing cached) when the file is
  // missing or has no usable pass.
  RenderTechniquePtr Get(const String& name, const String& extraVertexText, const String& extraFragmentText);
  // Finishes the driver's queued work, unloads every technique and empties the cache.
  void Clear();
  // Finishes the driver's queued work and unloads every technique (they stay cached).
  void UnloadAll();
  // Reloads techniques from *cursor on; with a budget in ms, stops once it is spent. True when
  // the last technique was reached.
  bool ReloadSome(uint32_t* cursor, uint32_t budgetMs);
  size_t GetCount() const { return m_techniques.size(); }
  RenderTechniquePtr GetAt(size_t index) const;
  // The cached technique of that name (".xml" added when it has no extension), preferring the one
  // without extra texts; null when none is cached. Never loads a file.
  RenderTechniquePtr Find(const String& name) const;

 private:
  struct Key {
    String name;
    String vertexText;
    String fragmentText;
    bool operator==(const Key& other) const {
      return name == other.name && vertexText == other.vertexText && fragmentText == other.fragmentText;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  RenderTechniqueMgr();
  std::unordered_map<Key, RenderTechniquePtr, KeyHash> m_techniques;
  // Names already reported missing (each is logged once).
  std::unordered_map<String, bool> m_reportedMissing;
};

// Opens a data file by name through the stream manager (mounts, then packages); null when absent.
stream::IStream* OpenDataStream(const String& name);

}  // namespace kovo::video
