#pragma once

// The shader generator: every technique pass owns a Shader, the shading-language source of the
// pass and the programs generated from it (a base program, one per skinning bone count a draw
// asks for, and one per precompiled flavour variant). Building rewrites the source (a preamble of
// defines, skinning code injected into main, the alpha-texture call, the LOD debug colour), binds
// the pass's declared inputs to the program and checks that every active uniform is declared.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/shader_program.h"

namespace pugi {
class xml_node;
}

namespace kovo::video {

class Driver;
class Material;

// The names the rest of the engine shares with generated programs.
inline constexpr const char* kNodeTransformsUniform = "_u_node_transforms_";
inline constexpr const char* kNodeIndicesAttribute = "_a_node_indices_";
inline constexpr const char* kNodeWeightsAttribute = "_a_node_weights_";

// A set of flavour variables with their value texts, and the programs built for its variants.
struct ShaderFlavour {
  std::vector<String> names;
  std::vector<std::vector<String>> values;
  std::vector<int32_t> selectors;
  std::vector<std::vector<ShaderParameter>> typedValues;
  std::vector<std::vector<int32_t>> precompiled;
  std::vector<int32_t> scratch;
  std::unordered_map<uint64_t, std::unique_ptr<ShaderProgram>> programs;
};

class Shader {
 public:
  explicit Shader(RenderTechnique* technique);
  virtual ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  virtual void SetInputs(ShaderInputs* fixedInputs, ShaderInputs* materialInputs);
  // Alpha-texture rewrite, the base program and the precompiled variants.
  virtual void Build();
  // Rebuilds every existing program from scratch (after the OpenGL state was recreated).
  virtual void Rebuild();
  // The program for a draw with that bone count (0 to 4); the default program when no flavour
  // gives one. Programs not built yet are built here.
  virtual ShaderProgram* GetProgram(uint32_t bones, const Material* material, uint32_t passIndex,
                                    const Driver* driver, int32_t parameterFrame);
  virtual bool IsBuilt(uint32_t bones) const;
  // Copies of both sources; for bones > 0 the vertex copy carries the skinning code.
  virtual void GetSources(std::string* vertex, std::string* fragment, uint32_t bones);
  virtual void SetVertexSource(const std::string& text) { m_vertexSource = text; }
  virtual const std::string& GetVertexSource() const { return m_vertexSource; }
  virtual void SetFragmentSource(const std::string& text) { m_fragmentSource = text; }
  virtual const std::string& GetFragmentSource() const { return m_fragmentSource; }
  // Reads the sources and flavours of a "shader" element.
  virtual void Read(const pugi::xml_node& element);

  // 1 when the last program build linked and found every active uniform declared.
  uint8_t GetStatus() const { return m_status; }
  ShaderProgram* GetDefaultProgram() const { return m_defaultProgram; }
  uint32_t GetMaxBones() const { return m_maxBones; }
  const std::vector<std::unique_ptr<ShaderFlavour>>& GetFlavours() const { return m_flavours; }
  // The text of the last failed build (compile log, link log or the reason), empty after success.
  const std::string& GetLastError() const { return m_lastError; }

 private:
  void CreateDefaultFlavour();
  // Builds program for variant number (0 the base program).
  void BuildProgram(ShaderFlavour& flavour, ShaderProgram& program, uint32_t variant);
  void CompleteSkinningInputs();
  void BindInputs(ShaderProgram& program);
  void FailBuild(const std::string& title, const std::string& message, ShaderProgram& program);
  std::string Title() const;

  RenderTechnique* m_technique;
  uint8_t m_status = 0;
  std::string m_vertexSource;
  std::string m_fragmentSource;
  bool m_built[5] = {false, false, false, false, false};
  ShaderProgram* m_defaultProgram = nullptr;
  ShaderInputs* m_materialInputs = nullptr;
  ShaderInputs* m_fixedInputs = nullptr;
  std::vector<std::unique_ptr<ShaderFlavour>> m_flavours;
  uint32_t m_maxBones = 0;
  bool m_read = false;
  std::string m_lastError;
};

// Programs the shader generator has linked since the process started (base programs, skinning
// and flavour variants, rebuilds), counted from any thread: a frame that links one pays for a
// compile, which the loading's warm-up is there to take.
uint64_t GetLinkedProgramCount();

// A new shader from the current driver's factory; a plain Shader without a driver.
std::unique_ptr<Shader> CreateShader(RenderTechnique* technique);

// The device limits shaders are sized against, read from OpenGL once per process.
struct ShaderDeviceLimits {
  int32_t maxVertexUniformVectors = 128;
  int32_t maxVertexAttribs = 8;
  int32_t maxTextureImageUnits = 8;
};
const ShaderDeviceLimits& GetShaderDeviceLimits();

// Source rewriting, exposed for the development tools and tests.
namespace shadergen {

// The declared type ("vec3"/"vec4") of an attribute named in an "attribute" declaration that starts
// before limit; empty when none is found.
std::string FindAttributeType(const std::string& text, const std::string& name, size_t limit);
// Injects the skinning code for 1 to 4 bones into main; the text unchanged when main or the
// position attribute is not found.
std::string InjectSkinning(const std::string& vertex, uint32_t bones, uint32_t maxBones, const ShaderInputs* first,
                           const ShaderInputs* second);
// Replaces kovoAlphaTexture2D calls on material samplers by texture2D; false (text unchanged)
// when a call is malformed or names a driver-supplied sampler.
bool RewriteAlphaTexture(std::string* fragment, const ShaderInputs* materialInputs, const ShaderInputs* fixedInputs);
// The "Show Model LOD" colour: its uniforms in front and its line before the last "}".
std::string AddLodDebug(const std::string& fragment);
// The 64-bit key of a variant of a flavour.
uint64_t VariantKey(uint32_t bones, const std::vector<int32_t>& valueIndices, const ShaderFlavour& flavour);
// The define preamble of a program.
std::string BuildPreamble(uint32_t variant, const ShaderFlavour& flavour, const std::vector<int32_t>& valueIndices,
                          uint32_t bones);
// Bone transforms (three vec4 each) that fit beside the declared uniforms; 0 when none fit.
uint32_t ComputeMaxBones(int32_t maxVertexUniformVectors, const ShaderInputs* first, const ShaderInputs* second);

}  // namespace shadergen

}  // namespace kovo::video
