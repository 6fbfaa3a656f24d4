#pragma once

// The GL reference handler with text: the glyph atlases become textures that keep what was
// uploaded, and each glyph quad is drawn as a bitmap fill of its atlas rectangle, tinted by its
// colour, after the atlases are uploaded.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/gl_render_handler.h"

namespace flinta::testing {

// An atlas texture: keeps what was uploaded (alpha bytes become white texels of that alpha).
class AtlasBitmap : public GLBitmap {
 public:
  AtlasBitmap(int width, int height, const std::string& name)
      : GLBitmap(*kovo::video::GLStateCache::GetCurrent(), width, height,
                 std::vector<uint8_t>(size_t(width) * height * 4, 0).data(), false, name) {}
  void upload(const uint8_t* pixels, int width, int height, int bytesPerPixel) override {
    rgba.assign(size_t(width) * height * 4, 0);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
      if (bytesPerPixel == 1) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 255;
        rgba[4 * i + 3] = pixels[i];
      } else {
        std::copy(pixels + 4 * i, pixels + 4 * i + 4, rgba.begin() + 4 * i);
      }
    }
    using namespace kovo::video;
    GLStateCache& cache = *GLStateCache::GetCurrent();
    glBindTexture(cache, GL_TEXTURE_2D, texture);
    glPixelStorei(cache, GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(cache, GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  std::vector<uint8_t> rgba;
};

// The GL handler with glyph quads: each is drawn as a bitmap fill of its atlas rectangle, tinted
// by its colour, after the atlases are uploaded.
class GlyphGLHandler : public GLRenderHandler {
 public:
  using GLRenderHandler::GLRenderHandler;
  struct Quad {
    Matrix matrix;
    AtlasBitmap* atlas;
    Rect quad;
    Rect texture;
  };
  BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
    if (d.kind == BitmapDescriptor::kObject && std::string(d.name.c_str()).rfind("TextureCache", 0) == 0) {
      return new AtlasBitmap(d.width, d.height, d.name.c_str());
    }
    return GLRenderHandler::createBitmapInfo(d);
  }
  void drawBitmapQuad(const Matrix& matrix, BitmapInfo* bitmap, const Rect& quad, const Rect& texture,
                      RGBA color) override {
    if (PlayerContext* context = playerContext()) {
      if (context->deviceGlyphProvider) context->deviceGlyphProvider->flushTextures();
    }
    auto* atlas = dynamic_cast<AtlasBitmap*>(bitmap);
    if (!atlas) return;
    quads.push_back({matrix, atlas, quad, texture});
    const float w = static_cast<float>(atlas->getWidth());
    const float h = static_cast<float>(atlas->getHeight());
    Matrix toTexels;
    toTexels.m[0][0] = (texture.x_max - texture.x_min) * w / (quad.x_max - quad.x_min);
    toTexels.m[1][1] = (texture.y_max - texture.y_min) * h / (quad.y_max - quad.y_min);
    toTexels.m[0][2] = texture.x_min * w - quad.x_min * toTexels.m[0][0];
    toTexels.m[1][2] = texture.y_min * h - quad.y_min * toTexels.m[1][1];
    corners_[quads.size() % 2] = {quad.x_min, quad.y_min, quad.x_max, quad.y_min, quad.x_max, quad.y_max,
                                  quad.x_min, quad.y_max};
    DrawState& s = state();
    const DrawState saved = s;
    s.matrix = matrix;
    s.cxform = CxForm();
    s.cxform.m[0][0] = color.r / 255.0f;
    s.cxform.m[1][0] = color.g / 255.0f;
    s.cxform.m[2][0] = color.b / 255.0f;
    s.cxform.m[3][0] = color.a / 255.0f;
    s.fillBitmap = atlas;
    s.fillBitmapMatrix = toTexels;
    s.wrapMode = 1;
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.immediate = 1;
    request.vertices = corners_[quads.size() % 2].data();
    request.vertexCount = 4;
    request.indices = kIndices;
    request.indexCount = 6;
    request.bounds = quad;
    submit(request);
    s = saved;
  }
  std::vector<Quad> quads;

 private:
  std::array<float, 8> corners_[2];
};

}  // namespace flinta::testing
