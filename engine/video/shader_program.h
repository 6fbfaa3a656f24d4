#pragma once

// A linked OpenGL ES program of one pass for one bone count and flavour variant, with copies of
// the pass's declared inputs carrying this program's locations and texture units; and the stage
// compilation every program goes through.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/geometry.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_parameter.h"

namespace kovo::video {

class GLStateCache;

class ShaderProgram {
 public:
  ShaderProgram(uint8_t bones, uint32_t maxBones, std::vector<int32_t> valueIndices);
  // Deletes the program and both stages.
  virtual ~ShaderProgram();
  virtual uint8_t GetBones() const { return bones; }
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Deletes the OpenGL objects and empties the input lists.
  void Reset();
  bool IsLinked() const { return program != 0; }
  // Bone transforms the program's "mesh.nodetransforms" array holds.
  uint32_t GetNodeTransformCapacity() const { return maxBones; }

  uint8_t bones;
  uint32_t maxBones;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
  uint32_t program = 0;
  std::vector<int32_t> valueIndices;
  int32_t samplerCount = 0;
  int32_t alphaSamplerCount = 0;
  std::vector<AttributeInput> attributes;
  std::vector<ShaderParameter> uniforms;
  std::vector<SamplerInput> samplers;
  std::vector<SamplerInput> alphaSamplers;
};

// Splits a source into its leading "#version" line (with its line feed; empty when the source has
// none) and the rest, so that text put in front of a source can go after that line.
void SplitVersionLine(const std::string& source, std::string* versionLine, std::string* rest);

// The define lines of a define table: "#define NAME VALUE\n", or "#define NAME\n" without value.
std::string FormatDefines(const std::map<String, String>& defines);

// The text a stage compiles: prefix inserted after the source's "#version" line (or in front when
// it has none).
std::string JoinStageSource(const std::string& prefix, const std::string& source);

// Compiles one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) with prefix inserted after the
// source's "#version" line (or in front when it has none). The shader name, or 0 with the info log
// in *log (the shader deleted).
uint32_t CompileStage(GLStateCache& cache, uint32_t stage, const std::string& prefix, const std::string& source,
                      std::string* log);

}  // namespace kovo::video
