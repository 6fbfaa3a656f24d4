/*
 * Translates render state between three forms: text names in XML, small numeric codes, and OpenGL
 * ES constants. Read walks the child elements of a node and overwrites the matching fields,
 * turning names into codes through the name tables; the ToGL functions later map those codes to
 * constants by array index. An absent child element leaves its fields alone, so one element can be
 * layered over another. depthFunc, colorWriteMask and lineWidth are not touched by Read.
 */
#include "engine/video/render_state.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "engine/video/text_util.h"

namespace kovo::video {

namespace {

struct Named {
  const char* text;
  uint8_t code;
};

// Several names may share a code. kBlendSrcAlphaSaturate has no name here, so it can be set in
// code but not from text.
constexpr Named kBlendFactorNames[] = {{"zero", 0},        {"0", 0},           {"one", 1},         {"1", 1},
                                       {"srcColor", 2},    {"invSrcColor", 3}, {"dstColor", 4},    {"invDstColor", 5},
                                       {"srcAlpha", 6},    {"invSrcAlpha", 7}, {"dstAlpha", 8},    {"invDstAlpha", 9}};
constexpr Named kCompareNames[] = {{"less", 0},     {"lequal", 1},    {"equal", 2},  {"gequal", 3},    {"greater", 4},
                                   {"notequal", 5}, {"different", 5}, {"always", 6}, {"never", 7}};
constexpr Named kStencilOpNames[] = {{"keep", 0},   {"clear", 1},     {"zero", 1},          {"replace", 2},
                                     {"invert", 3}, {"increment", 4}, {"decrement", 5},     {"incrementWrap", 6},
                                     {"decrementWrap", 7}};

// Indexed directly by the BlendFactor codes, so the order must follow that enum; kGLCompare and
// kGLStencilOps depend on CompareFunc and StencilOp in the same way.
constexpr GLenum kGLBlendFactors[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
constexpr GLenum kGLCompare[] = {GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL, GL_ALWAYS, GL_NEVER};
constexpr GLenum kGLStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INVERT,
                                    GL_INCR, GL_DECR, GL_INCR_WRAP, GL_DECR_WRAP};

template <size_t N>
bool Lookup(const Named (&table)[N], const char* text, uint8_t* code) {
  // On failure *code is left untouched, and a null text simply finds nothing.
  if (text == nullptr) return false;
  for (const Named& entry : table) {
    if (EqualsNoCase(text, entry.text)) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

bool IsTrue(const pugi::xml_attribute& attribute) { return EqualsNoCase(attribute.value(), "true"); }

}  // namespace

uint32_t ToGLBlendFactor(uint32_t code) { return code < std::size(kGLBlendFactors) ? kGLBlendFactors[code] : GL_ZERO; }
uint32_t ToGLCompareFunc(uint32_t code) { return code < std::size(kGLCompare) ? kGLCompare[code] : GL_LESS; }
uint32_t ToGLStencilOp(uint32_t code) { return code < std::size(kGLStencilOps) ? kGLStencilOps[code] : GL_KEEP; }
uint32_t ToGLBlendEquation(uint32_t code) { return code == kBlendSubtract ? GL_FUNC_SUBTRACT : GL_FUNC_ADD; }

bool ParseBlendFactor(const char* text, uint8_t* code) { return Lookup(kBlendFactorNames, text, code); }
bool ParseCompareFunc(const char* text, uint8_t* code) { return Lookup(kCompareNames, text, code); }
bool ParseStencilOp(const char* text, uint8_t* code) { return Lookup(kStencilOpNames, text, code); }

bool RenderState::Read(const pugi::xml_node& element) {
  // The version is optional, but one that is present must be 100. The check comes before any field
  // is written, so a refused element changes nothing.
  if (pugi::xml_attribute version = element.attribute("version")) {
    int32_t value = 0;
    if (!ScanInt(version.value(), &value) || value != 100) return false;
  }
  if (pugi::xml_node blending = element.child("blending")) {
    // A missing val reads as an empty string, which is not "true", so a blending element without
    // val switches blending off. The culling and depth elements differ: without val they keep
    // their switch.
    SetBlending(IsTrue(blending.attribute("val")));
    auto factor = [](const pugi::xml_attribute& attribute, uint8_t fallback) {
      uint8_t code = fallback;
      if (!attribute || !ParseBlendFactor(attribute.value(), &code)) code = fallback;
      return code;
    };
    // The presence of srcColor selects the separate form. Without it, src and dst set colour and
    // alpha together: src="srcAlpha" dst="invSrcAlpha" stores 6 in both source fields and 7 in
    // both destination fields, and a missing one keeps its old value.
    if (!blending.attribute("srcColor")) {
      if (pugi::xml_attribute src = blending.attribute("src")) blendFunc.srcColor = blendFunc.srcAlpha = factor(src, kBlendOne);
      if (pugi::xml_attribute dst = blending.attribute("dst")) blendFunc.dstColor = blendFunc.dstAlpha = factor(dst, kBlendZero);
    } else {
      // In the separate form a missing factor is reset rather than kept: srcColor="dstColor" alone
      // gives srcColor 4, dstColor 0, srcAlpha 1 and dstAlpha 0.
      blendFunc.srcColor = factor(blending.attribute("srcColor"), kBlendOne);
      blendFunc.dstColor = factor(blending.attribute("dstColor"), kBlendZero);
      blendFunc.srcAlpha = factor(blending.attribute("srcAlpha"), kBlendOne);
      blendFunc.dstAlpha = factor(blending.attribute("dstAlpha"), kBlendZero);
    }
    if (pugi::xml_attribute eq = blending.attribute("eq")) {
      if (EqualsNoCase(eq.value(), "add")) {
        blendFunc.eq = kBlendAdd;
      } else if (EqualsNoCase(eq.value(), "subtract") || EqualsNoCase(eq.value(), "substract")) {
        // Data files carry the historical spelling; both select subtraction.
        blendFunc.eq = kBlendSubtract;
      }
    }
  }
  if (pugi::xml_node node = element.child("winding")) {
    // Every value other than "ccw" means clockwise.
    if (pugi::xml_attribute val = node.attribute("val")) winding = EqualsNoCase(val.value(), "ccw") ? 1 : 0;
  }
  if (pugi::xml_node node = element.child("culling")) {
    if (pugi::xml_attribute val = node.attribute("val")) SetCulling(IsTrue(val));
    if (pugi::xml_attribute face = node.attribute("face")) cullFace = EqualsNoCase(face.value(), "front") ? 1 : 0;
  }
  if (pugi::xml_node node = element.child("depthTest")) {
    if (pugi::xml_attribute val = node.attribute("val")) SetDepthTest(IsTrue(val));
  }
  if (pugi::xml_node node = element.child("depthWrite")) {
    if (pugi::xml_attribute val = node.attribute("val")) SetDepthWrite(IsTrue(val));
  }
  if (pugi::xml_node stencil = element.child("stencil")) {
    // Unlike the elements above, a stencil element rewrites the whole stencil state: attributes
    // that are missing or unreadable fall back to off, less, reference 1, a full mask and keep.
    SetStencilTest(IsTrue(stencil.attribute("val")));
    uint8_t func = kCompareLess;
    if (!ParseCompareFunc(stencil.attribute("func").value(), &func)) func = kCompareLess;
    stencilFunc = func;
    int32_t ref = 1;
    if (pugi::xml_attribute attribute = stencil.attribute("ref")) {
      if (!ScanInt(attribute.value(), &ref)) ref = 1;
    }
    stencilRef = ref;
    uint32_t mask = 0xFFFFFFFFu;
    if (pugi::xml_attribute attribute = stencil.attribute("mask")) {
      if (!ParseUnsigned(attribute.value(), &mask)) mask = 0xFFFFFFFFu;
    }
    stencilMask = mask;
    // A missing or unknown operation keeps the stencil value, as OpenGL's own default does.
    auto op = [&stencil](const char* both, const char* side) {
      uint8_t code = kStencilKeep;
      pugi::xml_attribute attribute = stencil.attribute(both);
      // The shared attribute wins over the one for a single side: SFail="replace" with
      // frontSFail="zero" gives replace on both faces.
      if (!attribute) attribute = stencil.attribute(side);
      if (!attribute || !ParseStencilOp(attribute.value(), &code)) code = kStencilKeep;
      return code;
    };
    frontSFail = op("SFail", "frontSFail");
    backSFail = op("SFail", "backSFail");
    frontZFail = op("ZFail", "frontZFail");
    backZFail = op("ZFail", "backZFail");
    frontPass = op("pass", "frontPass");
    backPass = op("pass", "backPass");
  }
  if (pugi::xml_node offset = element.child("polygonOffset")) {
    if (pugi::xml_attribute val = offset.attribute("val")) SetPolygonOffset(IsTrue(val));
    // Factor and units are reset to 0 when missing or unreadable, even if the element only meant
    // to change the switch.
    float factor = 0.0f, units = 0.0f;
    if (ScanFloats(offset.attribute("factor").value(), &factor, 1) != 1) factor = 0.0f;
    if (ScanFloats(offset.attribute("units").value(), &units, 1) != 1) units = 0.0f;
    polygonOffsetFactor = factor;
    polygonOffsetUnits = units;
  }
  return true;
}

}  // namespace kovo::video
