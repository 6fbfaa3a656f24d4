#pragma once

// A reference render handler over the engine's OpenGL ES 2.0 driver: it draws what the base
// replays (indexed triangles, strips and line strips with solid or bitmap fills, under the
// entry's matrix and colour transform) into its own screen or into a bitmap's framebuffer, so
// that tests can read the pixels back. Fill matrices map local coordinates to texels (divided
// by the bitmap's size here); wrap mode 0 repeats and 1 clamps; the blend modes that fixed
// blending can express are drawn as such, the others as normal; masks go through the stencil
// (one stencil value per nesting level); a masked bitmap is multiplied by its mask bitmap's
// alpha. It records like the recording handler, whose call lines and draw-call count it keeps.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/gl_test_env.h"
#include "libs/flinta/image.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace flinta::testing {

// Flash blend modes the reference handler distinguishes (0, 1 and 2 are normal).
enum GLBlendMode : int {
  kBlendMultiply = 3,
  kBlendScreen = 4,
  kBlendLighten = 5,
  kBlendDarken = 6,
  kBlendAdd = 8,
  kBlendSubtract = 9,
};

// A texture of the GL handler; render targets also own a framebuffer with a stencil buffer, and
// keep the nesting of the masks drawn into them.
class GLBitmap : public RecordedBitmap {
 public:
  GLBitmap(kovo::video::GLStateCache& cache, int width, int height, const uint8_t* rgba, bool target,
           const std::string& name)
      : RecordedBitmap(width, height, target ? BitmapDescriptor::kRenderTarget : BitmapDescriptor::kImage, name),
        cache_(cache) {
    using namespace kovo::video;
    glGenTextures(cache, 1, &texture);
    glBindTexture(cache, GL_TEXTURE_2D, texture);
    glPixelStorei(cache, GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(cache, GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (target) {
      glGenFramebuffers(cache, 1, &framebuffer);
      glBindFramebuffer(cache, GL_FRAMEBUFFER, framebuffer);
      glFramebufferTexture2D(cache, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
      glGenRenderbuffers(cache, 1, &stencil);
      glBindRenderbuffer(cache, GL_RENDERBUFFER, stencil);
      glRenderbufferStorage(cache, GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
      glFramebufferRenderbuffer(cache, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
      complete = glCheckFramebufferStatus(cache, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
  }
  ~GLBitmap() override {
    using namespace kovo::video;
    if (stencil) glDeleteRenderbuffers(cache_, 1, &stencil);
    if (framebuffer) glDeleteFramebuffers(cache_, 1, &framebuffer);
    glDeleteTextures(cache_, 1, &texture);
  }

  GLuint texture = 0;
  GLuint framebuffer = 0;
  GLuint stencil = 0;
  bool complete = true;
  // Masks in force in this target, and whether a mask's shapes are being submitted.
  int maskDepth = 0;
  bool submittingMask = false;

 private:
  kovo::video::GLStateCache& cache_;
};

class GLRenderHandler : public RecordingRenderHandler {
 public:
  // Draws into a size x size screen of its own (with a stencil buffer), read back by readScreen.
  GLRenderHandler(kovo::video::GLES20Driver& driver, int size)
      : driver_(driver), size_(size), cache_(*kovo::video::GLStateCache::GetCurrent()) {
    program_ = makeProgram();
    std::vector<uint8_t> black(static_cast<size_t>(size) * size * 4, 0);
    screen_ = smart_ptr<BitmapInfo>(new GLBitmap(cache_, size, size, black.data(), true, "screen"));
    npot_ = cache_.HasExtension("GL_OES_texture_npot") || kovo::video::GLStateCache::GetMajorVersion() >= 3;
    minMax_ = cache_.HasExtension("GL_EXT_blend_minmax") || kovo::video::GLStateCache::GetMajorVersion() >= 3;
    bindTarget(screenBitmap(), false);
  }
  ~GLRenderHandler() override {
    screen_ = nullptr;
    kovo::video::glDeleteProgram(cache_, program_);
  }

  // A bitmap of RGBA rows, row 0 first.
  smart_ptr<BitmapInfo> makeBitmap(int width, int height, const uint8_t* rgba, const std::string& name) {
    return smart_ptr<BitmapInfo>(new GLBitmap(cache_, width, height, rgba, false, name));
  }
  // One colour all over.
  smart_ptr<BitmapInfo> makeSolidBitmap(int width, int height, RGBA color, const std::string& name) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {color.r, color.g, color.b, color.a});
    return makeBitmap(width, height, rgba.data(), name);
  }
  // Whether lighten and darken can be drawn (min and max blending).
  bool hasMinMaxBlending() const { return minMax_; }

  // Makes the screen the target and clears it to the colour (opaque black by default, as the
  // host clears to a movie's background), its stencil to 0.
  void clearScreen(RGBA color = RGBA{0, 0, 0, 255}) {
    using namespace kovo::video;
    setTarget(nullptr);
    glColorMask(cache_, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(cache_, 0xFF);
    glDisable(cache_, GL_SCISSOR_TEST);
    glClearColor(cache_, color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    glClearStencil(cache_, 0);
    glClear(cache_, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    screenBitmap()->maskDepth = 0;
    screenBitmap()->submittingMask = false;
  }

  BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
    calls.push_back("createBitmap " + std::to_string(d.kind) + " " + std::to_string(d.width) + "x" +
                    std::to_string(d.height));
    if (d.kind == BitmapDescriptor::kRenderTarget) {
      std::vector<uint8_t> clear(static_cast<size_t>(d.width) * d.height * 4, 0);
      return new GLBitmap(cache_, d.width, d.height, clear.data(), true, d.name.c_str());
    }
    const bool image = d.kind == BitmapDescriptor::kImage || d.kind == BitmapDescriptor::kNamedImage ||
                       d.kind == BitmapDescriptor::kNamedImageB;
    if (image && d.image) {
      const std::vector<uint8_t> rgba = toRgba(*d.image);
      return new GLBitmap(cache_, d.image->width(), d.image->height(), rgba.data(), false, d.name.c_str());
    }
    // The tests' hosts hand a loaded file over as one of the player's images.
    if (d.kind == BitmapDescriptor::kFileImage && d.object) {
      const auto* file = static_cast<const ImageBase*>(d.object);
      const std::vector<uint8_t> rgba = toRgba(*file);
      return new GLBitmap(cache_, file->width(), file->height(), rgba.data(), false, d.name.c_str());
    }
    return new RecordedBitmap(d.width, d.height, d.kind, d.name.c_str());
  }

  void setRenderTarget(BitmapInfo* bitmap) override {
    RecordingRenderHandler::setRenderTarget(bitmap);
    GLBitmap* target = dynamic_cast<GLBitmap*>(bitmap);
    if (target && target->framebuffer) {
      bindTarget(target, true);
    } else {
      bindTarget(screenBitmap(), false);
    }
  }

  void setBlendMode(int mode) override {
    RecordingRenderHandler::setBlendMode(mode);
    blendMode_ = mode;
  }

  void setFillBitmap(int layer, BitmapInfo* bitmap, const Matrix& bitmapMatrix, int wrapMode) override {
    RecordingRenderHandler::setFillBitmap(layer, bitmap, bitmapMatrix, wrapMode);
    fillMatrix_ = bitmapMatrix;
    wrapMode_ = wrapMode;
  }

  // Masks: each nesting level owns one stencil value. The outermost mask clears the stencil; a
  // mask's shapes raise it from depth - 1 to depth where they cover pixels inside every outer
  // mask; content draws where it equals the depth; ending an inner mask lowers its pixels back.
  void beginSubmitMask() override {
    RecordingRenderHandler::beginSubmitMask();
    using namespace kovo::video;
    if (target_->maskDepth == 0) {
      glStencilMask(cache_, 0xFF);
      glClearStencil(cache_, 0);
      glClear(cache_, GL_STENCIL_BUFFER_BIT);
    }
    ++target_->maskDepth;
    target_->submittingMask = true;
  }
  void endSubmitMask() override {
    RecordingRenderHandler::endSubmitMask();
    target_->submittingMask = false;
  }
  void disableMask() override {
    RecordingRenderHandler::disableMask();
    if (target_->maskDepth <= 0) return;
    if (target_->maskDepth > 1) lowerInnerMask();
    --target_->maskDepth;
    target_->submittingMask = false;
  }

  // A textured quad (a Bitmap object's) as a bitmap fill of the texture rectangle (0 to 1 of
  // the bitmap) spread over the quad, in the current colour transform; drawn at once, over what
  // was queued before it.
  void drawBitmapQuad(const Matrix& matrix, BitmapInfo* bitmap, const Rect& quad, const Rect& texture,
                      RGBA color) override {
    (void)color;
    if (!dynamic_cast<GLBitmap*>(bitmap) || quad.x_max == quad.x_min || quad.y_max == quad.y_min) return;
    const float w = static_cast<float>(bitmap->getWidth());
    const float h = static_cast<float>(bitmap->getHeight());
    Matrix toTexels;
    toTexels.m[0][0] = (texture.x_max - texture.x_min) * w / (quad.x_max - quad.x_min);
    toTexels.m[1][1] = (texture.y_max - texture.y_min) * h / (quad.y_max - quad.y_min);
    toTexels.m[0][2] = texture.x_min * w - quad.x_min * toTexels.m[0][0];
    toTexels.m[1][2] = texture.y_min * h - quad.y_min * toTexels.m[1][1];
    const float corners[8] = {quad.x_min, quad.y_min, quad.x_max, quad.y_min, quad.x_max, quad.y_max, quad.x_min, quad.y_max};
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    DrawState& s = state();
    const DrawState saved = s;
    s.matrix = matrix;
    s.fillBitmap = bitmap;
    s.fillBitmapMatrix = toTexels;
    s.wrapMode = 1;
    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.vertices = corners;
    request.indices = kIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.bounds = quad;
    request.immediate = 1;
    submit(request);
    s = saved;
  }

  void drawMaskedBitmap(const DrawRequest& request, BitmapInfo* maskBitmap, const Rect& maskRect, const Rect& rect,
                        const Matrix& maskMatrix, const Matrix& matrix) override {
    RecordingRenderHandler::drawMaskedBitmap(request, maskBitmap, maskRect, rect, maskMatrix, matrix);
    GLBitmap* mask = dynamic_cast<GLBitmap*>(maskBitmap);
    if (!mask) return;
    // Drawn now, so whatever was queued before it goes first.
    const DrawState snapshot = state();
    flush();
    state() = snapshot;
    // The content's quad as the base would draw it, with a second set of coordinates that finds
    // each screen point in the mask's cached image (its rectangle's corner at texel 0).
    const DrawState& s = state();
    setMatrix(matrix);
    setCxForm(s.cxform);
    setFillBitmap(0, s.fillBitmap, s.fillBitmapMatrix, s.wrapMode);
    Matrix toMask;
    toMask.setInverse(maskMatrix);
    maskMatrix_ = toMask;
    maskOrigin_ = Point{maskRect.x_min, maskRect.y_min};
    mask_ = mask;
    maskExtent_[0] = (maskRect.x_max - maskRect.x_min) / static_cast<float>(mask->getWidth());
    maskExtent_[1] = (maskRect.y_max - maskRect.y_min) / static_cast<float>(mask->getHeight());
    drawRequest(request);
    mask_ = nullptr;
  }

  void drawRequest(const DrawRequest& request) override {
    RecordingRenderHandler::drawRequest(request);
    if (!request.vertices || request.vertexCount <= 0) return;
    using namespace kovo::video;
    GLBitmap* texture = dynamic_cast<GLBitmap*>(bitmap_);
    std::vector<float> positions, uvs, maskUvs;
    const float texelWidth = texture ? static_cast<float>(std::max(1, texture->getWidth())) : 1.0f;
    const float texelHeight = texture ? static_cast<float>(std::max(1, texture->getHeight())) : 1.0f;
    for (int i = 0; i < request.vertexCount; ++i) {
      const Point local{request.vertices[2 * i], request.vertices[2 * i + 1]};
      const Point p = matrix_.transform(local);
      addPosition(p, &positions);
      const Point uv = fillMatrix_.transform(local);
      uvs.push_back(uv.x / texelWidth);
      uvs.push_back(uv.y / texelHeight);
      const Point m = maskMatrix_.transform(p);
      maskUvs.push_back(mask_ ? (m.x - maskOrigin_.x) / static_cast<float>(mask_->getWidth()) : 0.0f);
      maskUvs.push_back(mask_ ? (m.y - maskOrigin_.y) / static_cast<float>(mask_->getHeight()) : 0.0f);
    }
    float color[4] = {1, 1, 1, 1}, multiply[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};
    if (texture) {
      for (int c = 0; c < 4; ++c) {
        multiply[c] = cxform_.m[c][0];
        add[c] = cxform_.m[c][1] / 255.0f;
      }
    } else {
      // A solid fill goes through the colour transform exactly as the player computes it.
      const RGBA fill = cxform_.transform(color_);
      const uint8_t bytes[4] = {fill.r, fill.g, fill.b, fill.a};
      for (int c = 0; c < 4; ++c) color[c] = bytes[c] / 255.0f;
    }
    useProgram(color, multiply, add, texture != nullptr);
    glActiveTexture(cache_, GL_TEXTURE1);
    glBindTexture(cache_, GL_TEXTURE_2D, mask_ ? mask_->texture : 0);
    glActiveTexture(cache_, GL_TEXTURE0);
    glBindTexture(cache_, GL_TEXTURE_2D, texture ? texture->texture : 0);
    if (texture) {
      const bool pot = isPowerOfTwo(texture->getWidth()) && isPowerOfTwo(texture->getHeight());
      const GLint wrap = wrapMode_ == 0 && (pot || npot_) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
      glTexParameteri(cache_, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(cache_, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    glUniform1f(cache_, location("u_masked"), mask_ ? 1.0f : 0.0f);
    glUniform2fv(cache_, location("u_maskExtent"), 1, maskExtent_);
    applyBlending();
    applyStencil();
    const GLenum mode = request.kind == DrawRequest::kTriangleStrip ? GL_TRIANGLE_STRIP
                        : request.kind == DrawRequest::kLineStrip   ? GL_LINE_STRIP
                                                                    : GL_TRIANGLES;
    drawArrays(positions, uvs, maskUvs, mode, request.indices, request.indexCount, request.vertexCount);
    ++glDrawCalls;
  }

  // The screen as RGBA words (0xRRGGBBAA), pixel row 0 first.
  std::vector<uint32_t> readScreen() {
    using namespace kovo::video;
    std::vector<uint8_t> bytes(static_cast<size_t>(size_) * size_ * 4);
    glBindFramebuffer(cache_, GL_FRAMEBUFFER, screenBitmap()->framebuffer);
    EXPECT_TRUE(driver_.ReadPixels(0, 0, size_, size_, bytes.data()));
    bindTarget(target_, targetIsBitmap_);
    std::vector<uint32_t> pixels(static_cast<size_t>(size_) * size_);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* p = &bytes[i * 4];
      pixels[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    return pixels;
  }

  int glDrawCalls = 0;

 private:
  struct BlendFunction {
    int mode;
    GLenum equation;
    GLenum source;
    GLenum destination;
  };

  static bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

  GLBitmap* screenBitmap() const { return static_cast<GLBitmap*>(screen_.get()); }

  void bindTarget(GLBitmap* target, bool isBitmap) {
    using namespace kovo::video;
    target_ = target;
    targetIsBitmap_ = isBitmap;
    glBindFramebuffer(cache_, GL_FRAMEBUFFER, target->framebuffer);
    glViewport(cache_, 0, 0, target->getWidth(), target->getHeight());
  }

  // Pixel coordinates (y down) to the target. In a bitmap, pixel row y is framebuffer row y,
  // the row that texture coordinate v = y / height samples; the screen's read-back gives its
  // top row first, so there y runs down from the top.
  void addPosition(Point p, std::vector<float>* out) const {
    out->push_back(2.0f * p.x / static_cast<float>(target_->getWidth()) - 1.0f);
    const float y = 2.0f * p.y / static_cast<float>(target_->getHeight()) - 1.0f;
    out->push_back(targetIsBitmap_ ? y : -y);
  }

  void applyBlending() {
    using namespace kovo::video;
    static const BlendFunction kFunctions[] = {
        {kBlendMultiply, GL_FUNC_ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
        {kBlendScreen, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE},
        {kBlendLighten, kMax, GL_ONE, GL_ONE},
        {kBlendDarken, kMin, GL_ONE, GL_ONE},
        {kBlendAdd, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
        {kBlendSubtract, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
    };
    BlendFunction chosen{0, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    for (const BlendFunction& f : kFunctions) {
      if (f.mode == blendMode_ && (minMax_ || (f.equation != kMin && f.equation != kMax))) chosen = f;
    }
    // Alpha always composes as over, so that the read-back stays opaque.
    glEnable(cache_, GL_BLEND);
    glBlendEquationSeparate(cache_, chosen.equation, GL_FUNC_ADD);
    glBlendFuncSeparate(cache_, chosen.source, chosen.destination, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }

  void applyStencil() {
    using namespace kovo::video;
    const int depth = target_->maskDepth;
    if (depth == 0) {
      glDisable(cache_, GL_STENCIL_TEST);
      glColorMask(cache_, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      return;
    }
    glEnable(cache_, GL_STENCIL_TEST);
    glStencilMask(cache_, 0xFF);
    if (target_->submittingMask) {
      glColorMask(cache_, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glStencilFunc(cache_, GL_EQUAL, depth - 1, 0xFF);
      glStencilOp(cache_, GL_KEEP, GL_KEEP, GL_INCR);
    } else {
      glColorMask(cache_, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glStencilFunc(cache_, GL_EQUAL, depth, 0xFF);
      glStencilOp(cache_, GL_KEEP, GL_KEEP, GL_KEEP);
    }
  }

  // The pixels of the inner mask fall back to the outer depth: a quad over the whole target.
  void lowerInnerMask() {
    using namespace kovo::video;
    const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const std::vector<float> positions(corners, corners + 8), uvs(8, 0.0f);
    static const uint16_t kQuad[6] = {0, 1, 2, 1, 3, 2};
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0};
    useProgram(white, white, none, false);
    glUniform1f(cache_, location("u_masked"), 0.0f);
    glEnable(cache_, GL_STENCIL_TEST);
    glStencilMask(cache_, 0xFF);
    glColorMask(cache_, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(cache_, GL_EQUAL, target_->maskDepth, 0xFF);
    glStencilOp(cache_, GL_KEEP, GL_KEEP, GL_DECR);
    drawArrays(positions, uvs, uvs, GL_TRIANGLES, kQuad, 6, 4);
    glColorMask(cache_, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }

  GLint location(const char* name) { return kovo::video::glGetUniformLocation(cache_, program_, name); }

  void useProgram(const float* color, const float* multiply, const float* add, bool textured) {
    using namespace kovo::video;
    glUseProgram(cache_, program_);
    glUniform4fv(cache_, location("u_color"), 1, color);
    glUniform4fv(cache_, location("u_multiply"), 1, multiply);
    glUniform4fv(cache_, location("u_add"), 1, add);
    glUniform1f(cache_, location("u_textured"), textured ? 1.0f : 0.0f);
    glUniform1i(cache_, location("u_texture"), 0);
    glUniform1i(cache_, location("u_mask"), 1);
  }

  void drawArrays(const std::vector<float>& positions, const std::vector<float>& uvs, const std::vector<float>& maskUvs,
                  GLenum mode, const uint16_t* indices, int indexCount, int vertexCount) {
    using namespace kovo::video;
    glBindBuffer(cache_, GL_ARRAY_BUFFER, 0);
    glBindBuffer(cache_, GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(cache_, 0);
    glEnableVertexAttribArray(cache_, 1);
    glVertexAttribPointer(cache_, 0, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
    glVertexAttribPointer(cache_, 1, 2, GL_FLOAT, GL_FALSE, 0, uvs.data());
    glEnableVertexAttribArray(cache_, 2);
    glVertexAttribPointer(cache_, 2, 2, GL_FLOAT, GL_FALSE, 0, maskUvs.data());
    glDisable(cache_, GL_DEPTH_TEST);
    glDisable(cache_, GL_CULL_FACE);
    glDisable(cache_, GL_SCISSOR_TEST);
    if (indices && indexCount > 0) {
      glDrawElements(cache_, mode, indexCount, GL_UNSIGNED_SHORT, indices);
    } else {
      glDrawArrays(cache_, mode, 0, vertexCount);
    }
    glDisableVertexAttribArray(cache_, 1);
    glDisableVertexAttribArray(cache_, 2);
  }

  static std::vector<uint8_t> toRgba(const ImageBase& image) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < image.height(); ++y) {
      const uint8_t* row = image.pixels() + static_cast<int64_t>(y) * image.pitch();
      for (int x = 0; x < image.width(); ++x) {
        if (image.kind() == ImageBase::kRGBA) {
          rgba.insert(rgba.end(), row + 4 * x, row + 4 * x + 4);
        } else if (image.kind() == ImageBase::kRGB) {
          rgba.insert(rgba.end(), {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255});
        } else {
          rgba.insert(rgba.end(), {255, 255, 255, row[x]});
        }
      }
    }
    return rgba;
  }

  GLuint makeProgram() {
    using namespace kovo::video;
    const char* vertex =
        "attribute vec2 a_position; attribute vec2 a_uv; attribute vec2 a_maskUv;\n"
        "varying vec2 v_uv; varying vec2 v_maskUv;\n"
        "void main() { v_uv = a_uv; v_maskUv = a_maskUv; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    // Outside the part of the mask bitmap its rectangle covers, the mask lets nothing through.
    const char* fragment =
        "precision highp float; uniform sampler2D u_texture; uniform sampler2D u_mask;\n"
        "uniform float u_textured; uniform float u_masked; uniform vec2 u_maskExtent;\n"
        "uniform vec4 u_color; uniform vec4 u_multiply; uniform vec4 u_add;\n"
        "varying vec2 v_uv; varying vec2 v_maskUv;\n"
        "void main() {\n"
        "  vec4 base = u_textured > 0.5 ? texture2D(u_texture, v_uv) : u_color;\n"
        "  vec4 color = clamp(base * u_multiply + u_add, 0.0, 1.0);\n"
        "  if (u_masked > 0.5) {\n"
        "    bool inside = all(greaterThanEqual(v_maskUv, vec2(0.0))) && all(lessThanEqual(v_maskUv, u_maskExtent));\n"
        "    color.a *= inside ? texture2D(u_mask, v_maskUv).a : 0.0;\n"
        "  }\n"
        "  gl_FragColor = color;\n"
        "}\n";
    auto compile = [this](GLenum type, const char* source) {
      GLuint shader = glCreateShader(cache_, type);
      glShaderSource(cache_, shader, 1, &source, nullptr);
      glCompileShader(cache_, shader);
      GLint ok = 0;
      glGetShaderiv(cache_, shader, GL_COMPILE_STATUS, &ok);
      EXPECT_EQ(ok, GL_TRUE);
      return shader;
    };
    GLuint program = glCreateProgram(cache_);
    GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(cache_, program, vs);
    glAttachShader(cache_, program, fs);
    glBindAttribLocation(cache_, program, 0, "a_position");
    glBindAttribLocation(cache_, program, 1, "a_uv");
    glBindAttribLocation(cache_, program, 2, "a_maskUv");
    glLinkProgram(cache_, program);
    GLint ok = 0;
    glGetProgramiv(cache_, program, GL_LINK_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    glDeleteShader(cache_, vs);
    glDeleteShader(cache_, fs);
    return program;
  }

  static constexpr GLenum kMin = 0x8007;  // GL_MIN_EXT
  static constexpr GLenum kMax = 0x8008;  // GL_MAX_EXT

  kovo::video::GLES20Driver& driver_;
  int size_;
  kovo::video::GLStateCache& cache_;
  GLuint program_ = 0;
  smart_ptr<BitmapInfo> screen_;
  GLBitmap* target_ = nullptr;
  bool targetIsBitmap_ = false;
  bool npot_ = false;
  bool minMax_ = false;
  int blendMode_ = 0;
  int wrapMode_ = 0;
  Matrix fillMatrix_;
  GLBitmap* mask_ = nullptr;
  Matrix maskMatrix_;
  Point maskOrigin_;
  float maskExtent_[2] = {1, 1};
};

}  // namespace flinta::testing
