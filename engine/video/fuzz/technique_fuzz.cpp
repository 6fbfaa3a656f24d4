// Fuzz target of technique descriptions: any text is read into passes (uniforms, attributes,
// samplers, render state, shader sources and flavours, LOD distances) or refused, without an
// OpenGL context (shaders are read, not compiled), and without crashing, leaking or hanging.

#include <cstdint>
#include <string>

#include "engine/video/render_technique.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::video::RenderTechnique technique;
  technique.SetName("fuzz.xml");
  technique.extraVertexText = "uniform vec4 u_extra;\n";
  technique.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < technique.GetPassCount(); ++i) technique.FindPass(technique.GetPass(i)->name);
  return 0;
}
