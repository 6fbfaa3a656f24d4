#pragma once

// A reference render handler over the engine's OpenGL ES 2.0 driver: it draws what the base
// replays (indexed triangles, strips and line strips with solid or bitmap fills, under the
// entry's matrix and colour transform, with normal blending) into the window's screen or into
// a bitmap's framebuffer, so that tests can read the pixels back. It records like the
// recording handler, whose call lines and draw-call count it keeps.

#include <cstdint>
#include <vector>

#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/gl_test_env.h"
#include "libs/flinta/image.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace flinta::testing {

// A texture of the GL handler; render targets also own a framebuffer.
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
      complete = glCheckFramebufferStatus(cache, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
  }
  ~GLBitmap() override {
    using namespace kovo::video;
    if (framebuffer) glDeleteFramebuffers(cache_, 1, &framebuffer);
    glDeleteTextures(cache_, 1, &texture);
  }

  GLuint texture = 0;
  GLuint framebuffer = 0;
  bool complete = true;

 private:
  kovo::video::GLStateCache& cache_;
};

class GLRenderHandler : public RecordingRenderHandler {
 public:
  GLRenderHandler(kovo::video::GLES20Driver& driver, const kovo::video::Window& window, int size)
      : driver_(driver), window_(window), size_(size), cache_(*kovo::video::GLStateCache::GetCurrent()) {
    program_ = makeProgram();
    targetWidth_ = targetHeight_ = size;
  }
  ~GLRenderHandler() override { kovo::video::glDeleteProgram(cache_, program_); }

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

  BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
    calls.push_back("createBitmap " + std::to_string(d.kind) + " " + std::to_string(d.width) + "x" +
                    std::to_string(d.height));
    if (d.kind == BitmapDescriptor::kRenderTarget) {
      std::vector<uint8_t> clear(static_cast<size_t>(d.width) * d.height * 4, 0);
      return new GLBitmap(cache_, d.width, d.height, clear.data(), true, d.name.c_str());
    }
    if (d.kind == BitmapDescriptor::kImage && d.image) {
      const std::vector<uint8_t> rgba = toRgba(*d.image);
      return new GLBitmap(cache_, d.image->width(), d.image->height(), rgba.data(), false, d.name.c_str());
    }
    return new RecordedBitmap(d.width, d.height, d.kind, d.name.c_str());
  }

  void setRenderTarget(BitmapInfo* bitmap) override {
    using namespace kovo::video;
    RecordingRenderHandler::setRenderTarget(bitmap);
    GLBitmap* target = dynamic_cast<GLBitmap*>(bitmap);
    if (target && target->framebuffer) {
      glBindFramebuffer(cache_, GL_FRAMEBUFFER, target->framebuffer);
      targetWidth_ = target->getWidth();
      targetHeight_ = target->getHeight();
      targetIsBitmap_ = true;
    } else {
      window_.GetDefaultRenderTarget()->Bind();
      targetWidth_ = targetHeight_ = size_;
      targetIsBitmap_ = false;
    }
    glViewport(cache_, 0, 0, targetWidth_, targetHeight_);
  }

  void setFillBitmap(int layer, BitmapInfo* bitmap, const Matrix& bitmapMatrix, int wrapMode) override {
    RecordingRenderHandler::setFillBitmap(layer, bitmap, bitmapMatrix, wrapMode);
    fillMatrix_ = bitmapMatrix;
  }

  void drawRequest(const DrawRequest& request) override {
    RecordingRenderHandler::drawRequest(request);
    if (!request.vertices || request.vertexCount <= 0) return;
    using namespace kovo::video;
    GLBitmap* texture = dynamic_cast<GLBitmap*>(bitmap_);
    // Pixel coordinates (y down) to the target. In a bitmap, pixel row y is framebuffer row y,
    // the row that texture coordinate v = y / height samples; the screen's read-back gives its
    // top row first, so there y runs down from the top.
    const bool screen = !targetIsBitmap_;
    std::vector<float> positions, uvs;
    for (int i = 0; i < request.vertexCount; ++i) {
      const Point local{request.vertices[2 * i], request.vertices[2 * i + 1]};
      const Point p = matrix_.transform(local);
      positions.push_back(2.0f * p.x / static_cast<float>(targetWidth_) - 1.0f);
      const float y = 2.0f * p.y / static_cast<float>(targetHeight_) - 1.0f;
      positions.push_back(screen ? -y : y);
      const Point uv = fillMatrix_.transform(local);
      uvs.push_back(uv.x);
      uvs.push_back(uv.y);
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
    glUseProgram(cache_, program_);
    glUniform4fv(cache_, glGetUniformLocation(cache_, program_, "u_color"), 1, color);
    glUniform4fv(cache_, glGetUniformLocation(cache_, program_, "u_multiply"), 1, multiply);
    glUniform4fv(cache_, glGetUniformLocation(cache_, program_, "u_add"), 1, add);
    glUniform1f(cache_, glGetUniformLocation(cache_, program_, "u_textured"), texture ? 1.0f : 0.0f);
    glUniform1i(cache_, glGetUniformLocation(cache_, program_, "u_texture"), 0);
    glActiveTexture(cache_, GL_TEXTURE0);
    glBindTexture(cache_, GL_TEXTURE_2D, texture ? texture->texture : 0);
    glBindBuffer(cache_, GL_ARRAY_BUFFER, 0);
    glBindBuffer(cache_, GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(cache_, 0);
    glEnableVertexAttribArray(cache_, 1);
    glVertexAttribPointer(cache_, 0, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
    glVertexAttribPointer(cache_, 1, 2, GL_FLOAT, GL_FALSE, 0, uvs.data());
    glDisable(cache_, GL_DEPTH_TEST);
    glDisable(cache_, GL_CULL_FACE);
    glDisable(cache_, GL_SCISSOR_TEST);
    glEnable(cache_, GL_BLEND);
    glBlendFunc(cache_, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(cache_, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLenum mode = request.kind == DrawRequest::kTriangleStrip ? GL_TRIANGLE_STRIP
                        : request.kind == DrawRequest::kLineStrip   ? GL_LINE_STRIP
                                                                    : GL_TRIANGLES;
    if (request.indices && request.indexCount > 0) {
      glDrawElements(cache_, mode, request.indexCount, GL_UNSIGNED_SHORT, request.indices);
    } else {
      glDrawArrays(cache_, mode, 0, request.vertexCount);
    }
    glDisableVertexAttribArray(cache_, 1);
    ++glDrawCalls;
  }

  // The window's screen as RGBA words (0xRRGGBBAA), pixel row 0 first.
  std::vector<uint32_t> readScreen() { return kovo::video::test::ReadScreenWords(driver_, window_, size_); }

  int glDrawCalls = 0;

 private:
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
        "attribute vec2 a_position; attribute vec2 a_uv; varying vec2 v_uv;\n"
        "void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    const char* fragment =
        "precision highp float; uniform sampler2D u_texture; uniform float u_textured;\n"
        "uniform vec4 u_color; uniform vec4 u_multiply; uniform vec4 u_add; varying vec2 v_uv;\n"
        "void main() {\n"
        "  vec4 base = u_textured > 0.5 ? texture2D(u_texture, v_uv) : u_color;\n"
        "  gl_FragColor = clamp(base * u_multiply + u_add, 0.0, 1.0);\n"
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
    glLinkProgram(cache_, program);
    GLint ok = 0;
    glGetProgramiv(cache_, program, GL_LINK_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    glDeleteShader(cache_, vs);
    glDeleteShader(cache_, fs);
    return program;
  }

  kovo::video::GLES20Driver& driver_;
  const kovo::video::Window& window_;
  int size_;
  kovo::video::GLStateCache& cache_;
  GLuint program_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  bool targetIsBitmap_ = false;
  Matrix fillMatrix_;
};

}  // namespace flinta::testing
