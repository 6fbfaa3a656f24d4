// A cached bitmap under a cached mask bitmap, drawn by the game's renderer on Mesa and by the
// tests' GL reference handler: the content shows where the mask image is opaque, inside the mask's
// rectangle only, and the two give the same pixels; what was batched before it is drawn first.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/ui/flash_render_handler.h"
#include "game/ui/tests/flash_gl_fixture.h"
#include "libs/flinta/tests/gl_render_handler.h"

namespace kovo::ui::test {
namespace {

// Content: 48 x 48 texels, red over blue. Mask: 32 x 32 texels, opaque on its left half.
std::vector<uint8_t> ContentPixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) rgba.insert(rgba.end(), {uint8_t(y < 24 ? 255 : 0), 0, uint8_t(y < 24 ? 0 : 255), 255});
  }
  return rgba;
}
std::vector<uint8_t> MaskPixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) rgba.insert(rgba.end(), {255, 255, 255, uint8_t(x < 16 ? 255 : 0)});
  }
  return rgba;
}

flinta::BitmapInfo* MakeBitmap(FlashRenderHandler& handler, int side, const std::vector<uint8_t>& rgba) {
  flinta::ImageRGBA* image = flinta::createImageRGBA(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
      image->setPixel(x, y, p[0], p[1], p[2], p[3]);
    }
  }
  flinta::BitmapDescriptor request;
  request.kind = flinta::BitmapDescriptor::kImage;
  request.width = request.height = side;
  request.image = image;
  flinta::BitmapInfo* bitmap = handler.createBitmapInfo(request);
  delete image;
  return bitmap;
}

// The content's quad from (8, 8) to (56, 56), its corner on texel 0; the mask's rectangle from
// (16, 16) to (48, 48) under the identity.
constexpr float kQuad[8] = {8, 8, 56, 8, 8, 56, 56, 56};
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};
constexpr flinta::Rect kMaskRect{16, 48, 16, 48};
constexpr flinta::Rect kContentRect{8, 56, 8, 56};

void DrawMasked(flinta::RenderHandler& handler, flinta::BitmapInfo* content, flinta::BitmapInfo* mask) {
  flinta::DrawRequest request;
  request.kind = flinta::DrawRequest::kTriangles;
  request.vertices = kQuad;
  request.indices = kQuadIndices;
  request.vertexCount = 4;
  request.indexCount = 6;
  request.bounds = kContentRect;
  flinta::Matrix toTexels;
  toTexels.m[0][2] = -8;
  toTexels.m[1][2] = -8;
  const flinta::DrawState saved = handler.state();
  flinta::DrawState& state = handler.state();
  state.matrix = flinta::Matrix();
  state.cxform = flinta::CxForm();
  state.fillBitmap = content;
  state.fillBitmapMatrix = toTexels;
  state.wrapMode = 0;
  handler.drawMaskedBitmap(request, mask, kMaskRect, kContentRect, flinta::Matrix(), flinta::Matrix());
  handler.state() = saved;
}

class FlashMaskedBitmapGL : public FlashGLTest {};

TEST_F(FlashMaskedBitmapGL, TheContentShowsWhereTheMaskImageIsOpaqueAsTheReferenceDrawsIt) {
  std::vector<uint32_t> mine, reference;
  {
    std::unique_ptr<FlashRenderHandler> handler = MakeHandler();
    flinta::smart_ptr<flinta::BitmapInfo> content(MakeBitmap(*handler, 48, ContentPixels()));
    flinta::smart_ptr<flinta::BitmapInfo> mask(MakeBitmap(*handler, 32, MaskPixels()));
    BeginFrame(*handler);
    // A green square batched before: drawn first, so the masked content covers it.
    handler->setMatrix(flinta::Matrix());
    handler->setCxForm(flinta::CxForm());
    handler->setFillColor(0, flinta::RGBA{0, 255, 0, 255});
    FillRect(*handler, 18, 18, 22, 22);
    DrawMasked(*handler, content.get(), mask.get());
    mine = EndFrame(*handler);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].technique, "flinta_1tex.xml");
    EXPECT_EQ(batches[1].technique, FlashRenderHandler::kMaskedTechnique);
  }
  EXPECT_EQ(At(mine, 20, 20), 0xFF0000FFu) << "inside the opaque half, the red top";
  EXPECT_EQ(At(mine, 20, 40), 0x0000FFFFu) << "inside the opaque half, the blue bottom";
  EXPECT_EQ(At(mine, 40, 20), 0x000000FFu) << "under the mask's clear half";
  EXPECT_EQ(At(mine, 12, 12), 0x000000FFu) << "outside the mask's rectangle";
  EXPECT_EQ(At(mine, 20, 52), 0x000000FFu) << "outside the mask's rectangle";

  {
    flinta::testing::GLRenderHandler handler(*driver, kSize);
    flinta::smart_ptr<flinta::BitmapInfo> content = handler.makeBitmap(48, 48, ContentPixels().data(), "content");
    flinta::smart_ptr<flinta::BitmapInfo> mask = handler.makeBitmap(32, 32, MaskPixels().data(), "mask");
    ASSERT_TRUE(driver->BeginFrame());
    handler.clearScreen();
    DrawMasked(handler, content.get(), mask.get());
    handler.flush();
    reference = handler.readScreen();
    driver->EndFrame();
  }
  ASSERT_EQ(reference.size(), mine.size());
  // Outside a one-pixel band along the edges (x or y of 16, 32 and 48), the same pixels.
  auto onEdge = [](int v) { return v == 15 || v == 16 || v == 31 || v == 32 || v == 47 || v == 48; };
  int differing = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (onEdge(x) || onEdge(y)) continue;
      if (x >= 18 && x < 22 && y >= 18 && y < 22) continue;  // the green square is mine alone
      if (At(mine, x, y) != reference[size_t(y) * kSize + x] && ++differing <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << At(mine, x, y) << " against "
                      << reference[size_t(y) * kSize + x];
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace kovo::ui::test
