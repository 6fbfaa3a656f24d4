/*
 * Turns plain structs of mostly optional values into named entities, and declares the class
 * layouts those entities have to match. RenderClasses adds the layouts to a library, and the Write
 * functions append one Param for each declared parameter, because position alone ties a value to
 * its parameter. Missing values pass through the Optional helpers as an empty ParamWriter, which
 * keeps the later parameters in place. Records refer to one another by path strings that the
 * caller supplies. TechniqueText stands apart and builds technique XML as a string.
 */
#pragma once

// Writers of the render-side level records (materials, render passes, trail definitions,
// occluders, particle effects, sky boxes, lights, light shafts and lens flares) and of technique
// descriptions: the record classes they need, and one record writer per class whose parameters
// follow the class's order. Every parameter of a class is present in its records: an optional
// value not given is written as the type's zero (a default needs a class without the parameter).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace render_test {

using orlet::test::EntityWriter;
using orlet::test::LibraryFileWriter;
using orlet::test::ParamWriter;
namespace element = orlet::test::element;

// A technique of passCount passes, each with samplerCount material samplers "s_tex<i>" and a
// vec4 uniform "u_tint" (default 0) that the fragment shader writes as its colour.
inline std::string TechniqueText(int passCount, int samplerCount) {
  // Passes are named p0, p1 and so on, so TechniqueText(2, 1) gives passes p0 and p1 that both
  // declare s_tex0. A passCount of 0 gives an empty technique element.
  std::string text = "<technique>";
  for (int pass = 0; pass < passCount; ++pass) {
    std::string samplers;
    for (int i = 0; i < samplerCount; ++i) samplers += "<var name=\"s_tex" + std::to_string(i) + "\"/>";
    // The gain is added to all four components of the tint, alpha included: a tint of (0.1, 0.2,
    // 0.3, 0) with a gain of 0.5 comes out as (0.6, 0.7, 0.8, 0.5). The samplers are declared
    // only; the fragment shader reads none of them.
    text += "<pass name=\"p" + std::to_string(pass) +
            "\"><uniforms><var name=\"u_tint\" type=\"vec4\" default=\"0,0,0,0\"/>"
            "<var name=\"u_gain\" type=\"float\" default=\"0\"/></uniforms>"
            "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
            "<samplers>" + samplers + "</samplers>"
            "<renderstate><depthTest val=\"true\"/><depthWrite val=\"true\"/><culling val=\"true\"/></renderstate>"
            "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
            "<fshader><![CDATA[precision mediump float; uniform vec4 u_tint; uniform float u_gain;"
            " void main() { gl_FragColor = u_tint + vec4(u_gain); }]]></fshader></shader></pass>";
  }
  return text + "</technique>";
}

// The record classes of this file, over orlet::test::StandardTypes.
inline LibraryFileWriter& RenderClasses(LibraryFileWriter& lib) {
  using namespace orlet::test;
  // The order inside each list is the contract with the Write functions below: a parameter
  // inserted here needs a Param at the same place there, or the values after it land on the wrong
  // parameters. Occluder has no parameters, so its record carries only what the entity itself
  // holds, such as position and scale. The library is returned so that a caller can chain classes
  // of its own.
  return lib.AddClass("material", 0, {{"Shader", kTString}, {"Passes", kTPath}, {"DrawLayer", kTInt32}})
      .AddClass("renderpass", 0,
                {{"Values", kTFloat}, {"Vec2Values", kTVec4}, {"Vec3Values", kTVec4}, {"Vec4Values", kTVec4},
                 {"Blending", kTString}, {"DoubleFace", kTInt8}, {"OverrideDepth", kTInt8}, {"DepthTest", kTInt8},
                 {"DepthWrite", kTInt8}, {"Textures", kTString}})
      .AddClass("TrailDef", 0,
                {{"Color1", kTVec4}, {"Color2", kTVec4}, {"StartFadeLength", kTFloat},
                 {"LengthReductionSpeed", kTFloat}, {"RedFadeSpeed", kTFloat}, {"GreenFadeSpeed", kTFloat},
                 {"BlueFadeSpeed", kTFloat}, {"AlphaFadeSpeed", kTFloat}, {"TextureLoop", kTInt8},
                 {"LoopLength", kTFloat}, {"widhtMult", kTFloat}, {"enableForce", kTInt8}, {"forceSpeed", kTFloat},
                 {"twistSpeed", kTFloat}, {"spreadSpeed", kTFloat}, {"Material", kTPath}})
      .AddClass("Occluder", 0, {})
      .AddClass("ParticleSystem", 0, {{"Template", kTString}, {"Enabled", kTInt8}})
      .AddClass("SkyBox", 0, {{"Model", kTString}})
      .AddClass("light", 0,
                {{"GlobalLight", kTInt8}, {"FrontColor", kTVec4}, {"BackColor", kTVec4}, {"PaletteTexture", kTString}})
      .AddClass("LightShaftEntity", 0, {{"ScreenRadius", kTFloat}, {"ColorFrom", kTVec4}, {"ColorTo", kTVec4}})
      .AddClass("LensFlareElement", 0,
                {{"Sprite", kTString}, {"Blending", kTString}, {"Distance", kTFloat}, {"Scale", kTFloat}})
      .AddClass("LensFlareDef", 0, {{"FollowsCamera", kTInt8}, {"Elements", kTPath}})
      .AddClass("LensFlareEntity", 0, {{"Enable", kTInt8}, {"MinDist", kTFloat}, {"FlareDef", kTPath}});
}

// An unset flag gives a parameter with no element, while false gives one Int8 element of 0.
inline ParamWriter OptionalBool(std::optional<bool> value) {
  return value ? ParamWriter().Int8(*value ? 1 : 0) : ParamWriter();
}
inline ParamWriter OptionalString(const std::optional<std::string>& value) {
  return value ? ParamWriter().Str(*value) : ParamWriter();
}
inline ParamWriter OptionalFloat(std::optional<float> value) {
  return value ? ParamWriter().Float(*value) : ParamWriter();
}
// The element is a count byte followed by the floats, so {1, 0, 0, 1} becomes the byte 4 and four
// F32 values. The count comes from the vector's size, so the caller has to pass as many floats as
// the parameter expects.
inline ParamWriter OptionalVec4(const std::optional<std::vector<float>>& value) {
  if (!value) return ParamWriter();
  ParamWriter param;
  orlet::test::ByteWriter bytes;
  bytes.U8(static_cast<uint32_t>(value->size()));
  for (float v : *value) bytes.F32(v);
  return param.Element(bytes.Bytes());
}

// Tests fill this by position, as in {"blue.xml", {}, {}}, so moving a field changes what such
// braces mean. The passes need no optional: an empty list already writes no element.
struct MaterialRecord {
  std::optional<std::string> shader;
  std::vector<std::string> passes;  // paths
  std::optional<int32_t> drawLayer;
};
inline EntityWriter WriteMaterial(const char* name, const MaterialRecord& m) {
  ParamWriter passes;
  for (const std::string& path : m.passes) passes.Element(element::Path(path));
  return EntityWriter(name)
      .Param(OptionalString(m.shader))
      .Param(passes)
      .Param(m.drawLayer ? ParamWriter().Int32(*m.drawLayer) : ParamWriter());
}

// The named values are lists of pairs, not maps, so their order and any repeated label reach the
// record as given.
struct PassRecord {
  std::vector<std::pair<std::string, float>> values;
  std::vector<std::pair<std::string, std::vector<float>>> vec2Values, vec3Values, vec4Values;
  std::optional<std::string> blending;
  std::optional<bool> doubleFace, overrideDepth, depthTest, depthWrite;
  std::vector<std::string> textures;
};
// All three vector parameters of renderpass are declared as kTVec4, so the leading count byte is
// what tells a vec2 entry from a vec4 one: {1, 2} is written under its label as the byte 2 and two
// floats.
inline ParamWriter NamedVectors(const std::vector<std::pair<std::string, std::vector<float>>>& list) {
  ParamWriter param;
  for (const auto& [label, floats] : list) {
    orlet::test::ByteWriter bytes;
    bytes.U8(static_cast<uint32_t>(floats.size()));
    for (float v : floats) bytes.F32(v);
    param.Labelled(label, bytes.Bytes());
  }
  return param;
}
inline EntityWriter WritePass(const char* name, const PassRecord& p) {
  ParamWriter values;
  for (const auto& [label, value] : p.values) values.Labelled(label, element::Float(value));
  ParamWriter textures;
  for (const std::string& texture : p.textures) textures.Str(texture);
  return EntityWriter(name)
      .Param(values)
      .Param(NamedVectors(p.vec2Values))
      .Param(NamedVectors(p.vec3Values))
      .Param(NamedVectors(p.vec4Values))
      .Param(OptionalString(p.blending))
      .Param(OptionalBool(p.doubleFace))
      .Param(OptionalBool(p.overrideDepth))
      .Param(OptionalBool(p.depthTest))
      .Param(OptionalBool(p.depthWrite))
      .Param(textures);
}

struct TrailRecord {
  std::optional<std::vector<float>> colour1, colour2;
  std::optional<float> startFadeLength, lengthReductionSpeed, redFade, greenFade, blueFade, alphaFade;
  std::optional<bool> textureLoop;
  std::optional<float> loopLength, widthMultiplier;
  std::optional<bool> enableForce;
  std::optional<float> forceSpeed, twistSpeed, spreadSpeed;
  std::optional<std::string> material;
};
// Many neighbouring parameters are floats, so two swapped lines would still compile and write a
// well-formed record with the values exchanged. Check any change against the TrailDef list.
inline EntityWriter WriteTrail(const char* name, const TrailRecord& t) {
  return EntityWriter(name)
      .Param(OptionalVec4(t.colour1))
      .Param(OptionalVec4(t.colour2))
      .Param(OptionalFloat(t.startFadeLength))
      .Param(OptionalFloat(t.lengthReductionSpeed))
      .Param(OptionalFloat(t.redFade))
      .Param(OptionalFloat(t.greenFade))
      .Param(OptionalFloat(t.blueFade))
      .Param(OptionalFloat(t.alphaFade))
      .Param(OptionalBool(t.textureLoop))
      .Param(OptionalFloat(t.loopLength))
      .Param(OptionalFloat(t.widthMultiplier))
      .Param(OptionalBool(t.enableForce))
      .Param(OptionalFloat(t.forceSpeed))
      .Param(OptionalFloat(t.twistSpeed))
      .Param(OptionalFloat(t.spreadSpeed))
      .Param(t.material ? ParamWriter().Element(element::Path(*t.material)) : ParamWriter());
}

inline EntityWriter WriteParticles(const char* name, const std::optional<std::string>& effect,
                                   std::optional<bool> enabled) {
  return EntityWriter(name).Param(OptionalString(effect)).Param(OptionalBool(enabled));
}

struct LightRecord {
  std::optional<bool> global;
  std::optional<std::vector<float>> front, back;
  std::optional<std::string> palette;
};
inline EntityWriter WriteLight(const char* name, const LightRecord& l) {
  return EntityWriter(name)
      .Param(OptionalBool(l.global))
      .Param(OptionalVec4(l.front))
      .Param(OptionalVec4(l.back))
      .Param(OptionalString(l.palette));
}

inline EntityWriter WriteLightShaft(const char* name, float screenRadius, const std::vector<float>& from,
                                    const std::vector<float>& to) {
  // The plain vectors convert to set optionals, so both colours are written on each call.
  return EntityWriter(name).Param(ParamWriter().Float(screenRadius)).Param(OptionalVec4(from)).Param(OptionalVec4(to));
}

// Distance and scale are plain floats and so are written each time; the scale of 1 has to be
// explicit, since a parameter left out would read as 0.
struct FlareElementRecord {
  std::string sprite;  // "name frame"
  std::optional<std::string> blending;
  float distance = 0.0f;
  float scale = 1.0f;
};
inline EntityWriter WriteFlareElement(const char* name, const FlareElementRecord& e) {
  return EntityWriter(name)
      .Param(ParamWriter().Str(e.sprite))
      .Param(OptionalString(e.blending))
      .Param(ParamWriter().Float(e.distance))
      .Param(ParamWriter().Float(e.scale));
}
// elements: paths of element records.
inline EntityWriter WriteFlareDef(const char* name, std::optional<bool> followsCamera,
                                  const std::vector<std::string>& elements) {
  ParamWriter list;
  for (const std::string& path : elements) list.Element(element::Path(path));
  return EntityWriter(name).Param(OptionalBool(followsCamera)).Param(list);
}
inline EntityWriter WriteFlare(const char* name, std::optional<bool> enable, std::optional<float> minDist,
                               const std::optional<std::string>& definition) {
  // This writer fills in defaults itself: an unset enable is written as 1 and an unset minDist as
  // 100. Only the definition can be left without an element, so a disabled flare needs an explicit
  // false.
  return EntityWriter(name)
      .Param(OptionalBool(enable.value_or(true)))
      .Param(OptionalFloat(minDist.value_or(100.0f)))
      .Param(definition ? ParamWriter().Element(element::Path(*definition)) : ParamWriter());
}

}  // namespace render_test
