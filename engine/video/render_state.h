#pragma once

// The fixed-function state of a render pass: blending, culling and winding, depth and stencil
// tests, colour writes, polygon offset and line width. A plain value compared field by field.

#include <cstdint>

#include <pugixml.hpp>

namespace kovo::video {

enum BlendFactor : uint8_t {
  kBlendZero = 0, kBlendOne, kBlendSrcColor, kBlendInvSrcColor, kBlendDstColor, kBlendInvDstColor,
  kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendDstAlpha, kBlendInvDstAlpha, kBlendSrcAlphaSaturate
};
enum CompareFunc : uint8_t { kCompareLess = 0, kCompareLequal, kCompareEqual, kCompareGequal, kCompareGreater,
                             kCompareNotEqual, kCompareAlways, kCompareNever };
enum StencilOp : uint8_t { kStencilKeep = 0, kStencilZero, kStencilReplace, kStencilInvert, kStencilIncrement,
                           kStencilDecrement, kStencilIncrementWrap, kStencilDecrementWrap };
enum BlendEquation : uint8_t { kBlendAdd = 0, kBlendSubtract = 1 };

struct BlendFunc {
  uint8_t srcColor = kBlendOne;
  uint8_t srcAlpha = kBlendOne;
  uint8_t dstColor = kBlendZero;
  uint8_t dstAlpha = kBlendZero;
  uint8_t eq = kBlendAdd;
  bool operator==(const BlendFunc&) const = default;
};

// The OpenGL ES value of each code; GL_ZERO / GL_LESS / GL_KEEP / GL_FUNC_ADD outside the tables.
uint32_t ToGLBlendFactor(uint32_t code);
uint32_t ToGLCompareFunc(uint32_t code);
uint32_t ToGLStencilOp(uint32_t code);
uint32_t ToGLBlendEquation(uint32_t code);
// Codes of the text names, ignoring ASCII case; false for a text that names none.
bool ParseBlendFactor(const char* text, uint8_t* code);
bool ParseCompareFunc(const char* text, uint8_t* code);
bool ParseStencilOp(const char* text, uint8_t* code);

struct RenderState {
  enum Flags : uint8_t {
    kBlending = 1, kCulling = 2, kDepthTest = 4, kDepthWrite = 8, kStencilTest = 32, kPolygonOffset = 64
  };

  uint8_t flags = kCulling | kDepthTest | kDepthWrite;
  uint8_t cullFace = 0;  // 0 back, 1 front
  uint8_t winding = 1;   // 0 clockwise, 1 counter-clockwise
  uint8_t depthFunc = kCompareLess;
  uint8_t stencilFunc = kCompareLequal;
  uint8_t colorWriteMask = 14;  // 8 red, 4 green, 2 blue, 1 alpha
  uint8_t frontPass = kStencilKeep, frontSFail = kStencilKeep, frontZFail = kStencilKeep;
  uint8_t backPass = kStencilKeep, backSFail = kStencilKeep, backZFail = kStencilKeep;
  BlendFunc blendFunc;
  int32_t stencilRef = 1;
  uint32_t stencilMask = 0xFFFFFFFFu;
  float polygonOffsetFactor = 0.0f;
  float polygonOffsetUnits = 0.0f;
  float lineWidth = 1.0f;

  // The four switches at once from their low bits: 1 blending, 2 culling, 4 depth test, 8 depth
  // write; the other flags stay.
  void SetFlags(uint8_t switches) {
    constexpr uint8_t kSwitches = kBlending | kCulling | kDepthTest | kDepthWrite;
    flags = static_cast<uint8_t>((flags & ~kSwitches) | (switches & kSwitches));
  }
  void SetBlending(bool on) { SetFlag(kBlending, on); }
  void SetCulling(bool on) { SetFlag(kCulling, on); }
  void SetCullFace(uint8_t face) { cullFace = face; }
  void SetDepthTest(bool on) { SetFlag(kDepthTest, on); }
  void SetDepthWrite(bool on) { SetFlag(kDepthWrite, on); }
  void SetStencilTest(bool on) { SetFlag(kStencilTest, on); }
  void SetPolygonOffset(bool on) { SetFlag(kPolygonOffset, on); }
  void SetPolygonOffsetFactor(float factor) { polygonOffsetFactor = factor; }
  void SetStencilFunc(uint8_t func, int32_t ref, uint32_t mask) {
    stencilFunc = func, stencilRef = ref, stencilMask = mask;
  }
  void SetStencilOp(uint8_t sfail, uint8_t zfail, uint8_t pass) {
    frontSFail = backSFail = sfail, frontZFail = backZFail = zfail, frontPass = backPass = pass;
  }
  void SetColorWrite(bool red, bool green, bool blue, bool alpha) {
    colorWriteMask = static_cast<uint8_t>(8 * red + 4 * green + 2 * blue + alpha);
  }
  void SetColorWriteMask(uint8_t mask) { colorWriteMask = mask & 15; }
  void SetBlendFunc(const BlendFunc& func) { blendFunc = func; }
  bool Has(uint8_t flag) const { return (flags & flag) != 0; }

  // Reads a "renderstate" element over the current values; an element whose "version" is not 100
  // is skipped (false).
  bool Read(const pugi::xml_node& element);

  bool operator==(const RenderState&) const = default;

 private:
  void SetFlag(uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
};

}  // namespace kovo::video
