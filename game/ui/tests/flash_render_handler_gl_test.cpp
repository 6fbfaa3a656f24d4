// The Flash render handler over the engine on Mesa: how draws fall into batches and materials,
// what each vertex carries, the display matrix, and the pixels the batches draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/ui/tests/flash_gl_fixture.h"

namespace kovo::ui::test {
namespace {

// Colours are packed with red in the highest byte and alpha in the lowest, the order in which they
// are compared with the pixels read back.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF,
                   kYellow = 0xFFFF00FF, kBlack = 0x000000FF;

using FlashRenderHandlerGL = FlashGLTest;

TEST_F(FlashRenderHandlerGL, FiveTexturesMakeAFourTextureBatchThenAOneTextureBatch) {
  auto handler = MakeHandler();
  const uint32_t colours[5] = {kRed, kGreen, kBlue, kYellow, kWhite};
  BeginFrame(*handler);
  for (int i = 0; i < 5; ++i) {
    flinta::BitmapInfo* bitmap = SolidBitmap(*handler, 4, colours[i]);
    // Quads 10 wide with gaps of 2: the last one, for i = 4, runs from x = 50 to 60. The samples
    // at 7 + 12 * i are their centres, here 55. A Rect lists both x values before both y values,
    // so these quads cover y from 10 to 20.
    const float x = 2.0f + 12.0f * static_cast<float>(i);
    handler->drawBitmapQuad(flinta::Matrix(), bitmap, flinta::Rect{x, x + 10, 10, 20}, flinta::Rect{0, 1, 0, 1},
                            flinta::RGBA{});
  }
  const std::vector<uint32_t> pixels = EndFrame(*handler);
  // A batch holds four textures at most, so the fifth bitmap closes the first batch and opens
  // another.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].technique, "flinta_4tex.xml");
  EXPECT_EQ(batches[0].textures.size(), 4u);
  EXPECT_EQ(batches[0].indices.size(), 24u);
  // One selector for each vertex, with the byte of its texture's slot set: 0xFF shifted left by 8
  // times the slot. Four quads of four vertices give 16 entries, and slot 2 gives 0xFF0000.
  EXPECT_EQ(batches[0].selectors, (std::vector<uint32_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF0000,
                                                         0xFF0000, 0xFF0000, 0xFF0000, 0xFF000000, 0xFF000000,
                                                         0xFF000000, 0xFF000000}))
      << "one-hot selectors in texture order";
  EXPECT_EQ(batches[1].technique, "flinta_1tex.xml");
  // Indices count from the start of their own batch, so the fifth quad begins at 0 again and not
  // at 16.
  EXPECT_EQ(batches[1].indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
  // Texture k of the four-texture batch draws as the one-texture batch's texture does.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(At(pixels, 7 + 12 * i, 15), colours[i]);
  }
  // This point lies below the quads, which end at y = 20, and shows that nothing was drawn outside
  // them.
  EXPECT_EQ(At(pixels, 7, 30), kBlack);
}

TEST_F(FlashRenderHandlerGL, WithTheSingleTextureLimitEveryTextureChangeDrawsTheBatch) {
  auto handler = MakeHandler(1);
  BeginFrame(*handler);
  flinta::BitmapInfo* a = SolidBitmap(*handler, 4, kRed);
  flinta::BitmapInfo* b = SolidBitmap(*handler, 4, kGreen);
  // The second a joins the first, which makes 2 quads and 12 indices. After b, going back to a is
  // a change again, since a batch with one slot remembers no earlier texture.
  for (flinta::BitmapInfo* bitmap : {a, a, b, a}) {
    handler->drawBitmapQuad(flinta::Matrix(), bitmap, flinta::Rect{0, 8, 0, 8}, flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
  }
  EndFrame(*handler);
  ASSERT_EQ(batches.size(), 3u) << "a a | b | a";
  for (const SubmittedBatch& batch : batches) EXPECT_EQ(batch.technique, "flinta_1tex.xml");
  EXPECT_EQ(batches[0].indices.size(), 12u);
}

// A shape waits in the player's queue; what the handler draws at once after it (a glyph or bitmap
// quad, drawing of a display callback's own) lands over it, so the queue is drawn first.
TEST_F(FlashRenderHandlerGL, WhatIsDrawnAtOnceLandsOverTheShapesQueuedBeforeIt) {
  struct Case {
    const char* why;
    bool customDraw;
  };
  for (const Case& c : {Case{"a bitmap quad over a queued shape", false}, Case{"a custom draw after a queued shape", true}}) {
    SCOPED_TRACE(c.why);
    // The record of batches belongs to the fixture, so without this the second case would also
    // count those of the first.
    batches.clear();
    auto handler = MakeHandler();
    BeginFrame(*handler);
    const float vertices[8] = {0, 0, 32, 0, 0, 32, 32, 32};
    const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
    flinta::DrawRequest shape;
    shape.vertices = vertices;
    shape.vertexCount = 4;
    shape.indices = indices;
    shape.indexCount = 6;
    shape.bounds = flinta::Rect{0, 32, 0, 32};
    handler->state().color = flinta::RGBA{255, 0, 0, 255};
    // submit puts the shape in the queue, unlike drawRequest in the tests below. The colour is set
    // before it, as the state the shape is to be drawn with.
    ASSERT_TRUE(handler->submit(shape));
    if (c.customDraw) {
      handler->beginCustomDraw();
      // The batch must be there already at this point, before any flush or end of the frame.
      // Drawing by a callback goes straight to the screen and would otherwise end up under the red
      // shape.
      ASSERT_EQ(batches.size(), 1u) << "the queued shape is drawn before the custom drawing";
      EXPECT_EQ(batches[0].indices.size(), 6u);
      handler->endCustomDraw();
    } else {
      // The green quad covers 8 to 24 inside the red 0 to 32. Were the queue drawn after it, the
      // sample at (16, 16) would be red; the one at (4, 4) lies outside the quad and is red in
      // either case.
      handler->drawBitmapQuad(flinta::Matrix(), SolidBitmap(*handler, 4, kGreen), flinta::Rect{8, 24, 8, 24},
                              flinta::Rect{0, 1, 0, 1}, flinta::RGBA{255, 255, 255, 255});
    }
    handler->flush();
    const std::vector<uint32_t> pixels = EndFrame(*handler);
    EXPECT_EQ(At(pixels, 4, 4), kRed);
    if (!c.customDraw) {
      EXPECT_EQ(At(pixels, 16, 16), kGreen) << "the quad over the shape";
    }
  }
}

// A batch that drew a few shapes is filled again by the next display, in the same frame (the race's
// HUD, then a movie over it) or in the next one: all it is given then reaches the screen, not only
// as many vertices and indices as it drew before.
TEST_F(FlashRenderHandlerGL, ABatchRefilledAfterASmallDrawDrawsAllItIsGiven) {
  for (const bool sameFrame : {true, false}) {
    SCOPED_TRACE(sameFrame ? "a second display in the same frame" : "the next frame's display");
    auto handler = MakeHandler();
    BeginFrame(*handler);
    handler->setFillColor(0, flinta::RGBA{255, 0, 0, 255});
    // The small draw: one rectangle of 4 vertices and 6 indices. The second filling has 16
    // vertices and 24 indices, so if the sizes of the first draw were kept, just the first of the
    // four rectangles would appear. FillRect takes left, top, right, bottom, unlike the order in a
    // Rect.
    FillRect(*handler, 0, 0, 8, 8);
    if (sameFrame) {
      // Ending the display draws what is pending, and the new one starts over the same picture
      // without clearing it. The red rectangle is therefore still seen in this case, while a new
      // frame starts from black.
      handler->endDisplay();
      handler->beginDisplay(flinta::RGBA{}, 0, 0, kSize, kSize, 0, kSize, 0, kSize);
    } else {
      EndFrame(*handler);
      BeginFrame(*handler);
    }
    const flinta::RGBA fills[4] = {{0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 255, 255, 255}};
    const uint32_t colours[4] = {kGreen, kBlue, kYellow, kWhite};
    for (int i = 0; i < 4; ++i) {
      handler->setFillColor(0, fills[i]);
      const float x = 2.0f + 12.0f * static_cast<float>(i);
      FillRect(*handler, x, 16, x + 10, 28);
    }
    const std::vector<uint32_t> pixels = EndFrame(*handler);
    EXPECT_EQ(At(pixels, 4, 4), sameFrame ? kRed : kBlack);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(At(pixels, 7 + 12 * i, 22), colours[i]);
    }
  }
}

TEST_F(FlashRenderHandlerGL, MeshesOfTheTableBecomeTheirTrianglesOrNothing) {
  // The corners go left to right, then top to bottom. With this order the indices 0 1 2, 1 2 3 and
  // a strip of the four vertices describe the same two triangles.
  const float square[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  const uint16_t quad[6] = {0, 1, 2, 1, 2, 3};
  // A mesh of four vertices has the indices 0 to 3, so the 4 here points one past the end.
  const uint16_t beyond[3] = {0, 1, 4};
  // One flag for each vertex of the fringe. The checks on z at the end show that a vertex marked
  // false is an outer one and a vertex marked true is not.
  const bool edges[4] = {true, false, true, false};
  struct Row {
    const char* why;
    uint8_t kind;
    const uint16_t* indices;
    int indexCount;
    const bool* edges;
    uint8_t alpha;
    float rotation;
    std::vector<uint16_t> drawn;  // the mesh's indices in the batch (after a first quad of 4 vertices)
  } rows[] = {
      {"an indexed mesh is offset by the vertices pending", flinta::DrawRequest::kTriangles, quad, 6, nullptr, 255, 0,
       {4, 5, 6, 5, 6, 7}},
      {"a strip becomes triangles", flinta::DrawRequest::kTriangleStrip, nullptr, 0, nullptr, 255, 0, {4, 5, 6, 5, 6, 7}},
      {"a list without indices adds nothing", flinta::DrawRequest::kTriangles, nullptr, 0, nullptr, 255, 0, {}},
      {"a transparent fill draws nothing", flinta::DrawRequest::kTriangles, quad, 6, nullptr, 0, 0, {}},
      {"a fringe without rotation is skipped", flinta::DrawRequest::kTriangles, quad, 6, edges, 255, 0, {}},
      {"a rotated fringe is drawn", flinta::DrawRequest::kTriangles, quad, 6, edges, 255, 0.5f, {4, 5, 6, 5, 6, 7}},
      {"an index beyond the mesh's vertices skips the mesh alone", flinta::DrawRequest::kTriangles, beyond, 3, nullptr,
       255, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto handler = MakeHandler();
    BeginFrame(*handler);
    handler->setFillColor(0, flinta::RGBA{255, 0, 0, 255});
    // This quad leaves 4 vertices pending, so index 1 of the mesh that follows has to become 5. It
    // also keeps the batch alive in the rows where the mesh adds nothing, which shows that a
    // skipped mesh does not take its neighbours with it.
    FillRect(*handler, 40, 40, 50, 50);
    flinta::Matrix matrix;
    // Without a rotation the matrix stays the identity, and that is what makes the unrotated
    // fringe row be skipped.
    if (row.rotation != 0) matrix.setScaleRotation(1, 1, row.rotation);
    handler->setMatrix(matrix);
    handler->setFillColor(0, flinta::RGBA{0, 255, 0, row.alpha});
    flinta::DrawRequest request;
    request.kind = row.kind;
    request.vertices = square;
    request.vertexCount = 4;
    request.indices = row.indices;
    request.indexCount = row.indexCount;
    request.extra = row.edges;
    handler->drawRequest(request);
    const std::vector<uint32_t> pixels = EndFrame(*handler);
    ASSERT_EQ(batches.size(), 1u) << "the first quad is always drawn";
    std::vector<uint16_t> expected = {0, 1, 2, 1, 2, 3};
    expected.insert(expected.end(), row.drawn.begin(), row.drawn.end());
    EXPECT_EQ(batches[0].indices, expected);
    EXPECT_EQ(At(pixels, 45, 45), kRed);
    if (row.edges != nullptr && !row.drawn.empty()) {
      // Positions hold three floats a vertex, so 3 * 5 + 2 is the z of vertex 5. That is vertex 1
      // of the mesh after the offset of 4, marked false. Vertex 4 is the mesh's vertex 0, marked
      // true, and keeps the ordinary depth.
      EXPECT_LT(batches[0].positions[3 * 5 + 2], -4.0f) << "an outer fringe vertex is flagged in z";
      EXPECT_GT(batches[0].positions[3 * 4 + 2], 0.9f);
    }
  }
}

TEST_F(FlashRenderHandlerGL, BatchesStayWithinSixteenBitIndicesAndRoomIsMadeForIndicesToo) {
  auto handler = MakeHandler();
  BeginFrame(*handler);
  handler->setFillColor(0, flinta::RGBA{255, 0, 0, 255});
  // A mesh of 4 shared vertices with 600 indices needs more index room than a new batch's 900
  // once another mesh is pending.
  const float square[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  std::vector<uint16_t> many;
  // 100 times 6 makes 600 indices over just 4 vertices. Two such meshes would need 1200, more than
  // 900, although 8 vertices are far from any limit. Room must therefore be checked for indices as
  // well as for vertices, and the second mesh gets its own batch.
  for (int i = 0; i < 100; ++i) many.insert(many.end(), {0, 1, 2, 1, 2, 3});
  flinta::DrawRequest shared;
  shared.vertices = square;
  shared.vertexCount = 4;
  shared.indices = many.data();
  shared.indexCount = static_cast<int>(many.size());
  handler->drawRequest(shared);
  handler->drawRequest(shared);
  // A mesh above 65536 vertices is refused; one of 40000 twice needs two batches.
  std::vector<float> big(2 * 70000, 1.0f);
  std::vector<uint16_t> strip;
  flinta::DrawRequest huge;
  huge.kind = flinta::DrawRequest::kTriangleStrip;
  huge.vertices = big.data();
  huge.vertexCount = 70000;
  handler->drawRequest(huge);
  // 40000 vertices fit in one batch, but twice that is 80000, beyond the 65536 a 16-bit index can
  // tell apart. With the refused mesh adding nothing, the total is four batches: two of 600
  // indices and two of 40000 vertices.
  huge.vertexCount = 40000;
  handler->drawRequest(huge);
  handler->drawRequest(huge);
  EndFrame(*handler);
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[0].indices.size(), 600u);
  EXPECT_EQ(batches[1].indices.size(), 600u);
  for (const SubmittedBatch& batch : batches) {
    EXPECT_LE(batch.positions.size() / 3, 65536u);
    // Every index must name a vertex of its own batch; one that had wrapped around or kept an
    // offset from an earlier batch could fail here.
    for (uint16_t index : batch.indices) ASSERT_LT(index, batch.positions.size() / 3);
  }
}

TEST_F(FlashRenderHandlerGL, TheDisplayMatrixFollowsTheFrameAndTheOrientation) {
  auto handler = MakeHandler();
  // After the target's position and size come the movie's frame as left, right, top and bottom. A
  // width of 400 onto 200 gives the scale 0.5 in x, and 100 onto 100 gives 1 in y.
  handler->beginDisplay(flinta::RGBA{}, 0, 0, 200, 100, 0, 400, 0, 100);
  // The pointer is kept over the second beginDisplay, so the handler must go on writing into the
  // same sixteen floats.
  const float* m = handler->DisplayMatrix();
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[5], 1.0f);
  handler->endDisplay();
  handler->SetOrientation(1);
  EXPECT_EQ(handler->getOrientation(), 1);
  // The frame now starts at x = 100. Before the exchange that means a scale of 0.5 with a
  // translation of -100 * 0.5 = -50 in x, and a scale of 1 with no translation in y. The
  // orientation has to be set before this call, which works out the matrix.
  handler->beginDisplay(flinta::RGBA{}, 0, 0, 200, 100, 100, 500, 0, 100);
  // Scales exchanged (sx 1, sy 0.5, translation x 0, y -50), then a quarter turn.
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  EXPECT_NEAR(m[1], 0.5f, 1e-6);
  EXPECT_NEAR(m[4], -1.0f, 1e-6);
  EXPECT_NEAR(m[5], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(m[12], 0.0f);
  EXPECT_FLOAT_EQ(m[13], -50.0f);
  handler->endDisplay();
  // The arguments are left, right, top, bottom. A rectangle from -20 to -1 ends before the frame,
  // while one reaching 1 overlaps it and counts as visible. The answer is still available after
  // the display has ended.
  EXPECT_FALSE(handler->IsRectVisible(-20, -1, 0, 10)) << "left of the frame";
  EXPECT_TRUE(handler->IsRectVisible(-20, 1, 0, 10));
  EXPECT_FALSE(handler->IsRectVisible(0, 10, 101, 120)) << "below the frame";
}

TEST_F(FlashRenderHandlerGL, AFrameOfZeroSizeDrawsNothing) {
  auto handler = MakeHandler();
  // The frame is driven by hand here, because the display needs a movie frame of its own.
  EXPECT_TRUE(driver->BeginFrame());
  // The movie's frame runs from x = 10 to 10. Its width of 0 would be the divisor of the scale, so
  // the handler has to refuse the drawing and still leave a matrix without NaN.
  handler->beginDisplay(flinta::RGBA{}, 0, 0, kSize, kSize, 10, 10, 0, kSize);
  handler->setFillColor(0, flinta::RGBA{255, 0, 0, 255});
  FillRect(*handler, 0, 0, 10, 10);
  handler->drawBitmapQuad(flinta::Matrix(), SolidBitmap(*handler, 4, kRed), flinta::Rect{0, 8, 0, 8},
                          flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
  handler->endDisplay();
  driver->EndFrame();
  EXPECT_TRUE(batches.empty());
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(handler->DisplayMatrix()[i]));
}

TEST_F(FlashRenderHandlerGL, BitmapFillsMapThroughTheirMatrixInTexelsAndZeroSizedBitmapsDrawWhite) {
  auto handler = MakeHandler();
  BeginFrame(*handler);
  // A 4 x 4 bitmap whose fill matrix maps 16 pixels onto its 4 texels.
  flinta::Matrix toTexels;
  // The matrix goes from pixels to texels: x = 16 gives 16 * 0.25 = 4, the full width of the
  // bitmap. The rectangle of 16 x 16 thus shows the bitmap exactly once.
  toTexels.m[0][0] = toTexels.m[1][1] = 0.25f;
  handler->setFillBitmap(0, SolidBitmap(*handler, 4, kBlue), toTexels, 0);
  FillRect(*handler, 0, 0, 16, 16);
  flinta::BitmapDescriptor empty;
  // A render target that is given no width or height. It must not stop the drawing or divide by
  // its size.
  empty.kind = flinta::BitmapDescriptor::kRenderTarget;
  flinta::smart_ptr<flinta::BitmapInfo> target = handler->createBitmapInfo(empty);
  handler->setFillBitmap(0, target.get(), toTexels, 0);
  FillRect(*handler, 20, 0, 36, 16);
  const std::vector<uint32_t> pixels = EndFrame(*handler);
  EXPECT_EQ(At(pixels, 8, 8), kBlue);
  EXPECT_EQ(At(pixels, 28, 8), kWhite) << "a bitmap without size draws with the default bitmap";
  ASSERT_EQ(batches.size(), 1u);
  // The blue bitmap and the default one count as two textures, and both fit in one batch.
  EXPECT_EQ(batches[0].technique, "flinta_2tex.xml");
}

TEST_F(FlashRenderHandlerGL, SnappedAndProjectedBitmapCorners) {
  auto handler = MakeHandler();
  BeginFrame(*handler);
  flinta::BitmapInfo* bitmap = SolidBitmap(*handler, 4, kRed);
  // The corners lie at 0.3 and 8.3, off the pixel grid, so a whole number in the batch can come
  // from the snapping alone.
  handler->drawBitmapQuad(flinta::Matrix(), bitmap, flinta::Rect{0.3f, 8.3f, 0.3f, 8.3f}, flinta::Rect{0, 1, 0, 1},
                          flinta::RGBA{});
  flinta::Matrix4 shift;
  // The fourth column of the matrix holds the translation, so this moves x by 20.
  shift.m[0][3] = 20;
  handler->push3DMatrix(shift, nullptr);
  // The 3D matrix takes effect once the 2D restriction is lifted. Snapping is switched off too, so
  // the second quad goes through the projection without being rounded.
  handler->set2DOnly(false);
  handler->setPixelSnapping(false);
  handler->drawBitmapQuad(flinta::Matrix(), bitmap, flinta::Rect{0, 8, 0, 8}, flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
  // Popped before the frame ends, and the second quad is still shifted: its corners were
  // transformed when it was added, not when the batch was drawn.
  handler->pop3DMatrix();
  EndFrame(*handler);
  ASSERT_EQ(batches.size(), 1u);
  const std::vector<float>& p = batches[0].positions;
  EXPECT_FLOAT_EQ(p[0], std::round(p[0])) << "the snapped corner lies on the pixel grid";
  // The corners are stored as first, its neighbour in x, its neighbour in y, and the opposite one.
  // With corners at 0 and 8 the opposite x is 8 + 0 - 0 = 8.
  EXPECT_FLOAT_EQ(p[3 * 3], p[3 * 1] + p[3 * 2] - p[0]) << "the fourth corner completes the parallelogram";
  EXPECT_NEAR(p[3 * 4], 20.0f, 0.5f) << "the 3D transform moves the second quad";
}

// The loading's warm-up of the batches' texture pairings: every texture count with RGBA images in
// its slots and the alpha-only glyph atlas in each slot or in none, each drawn through the engine,
// none of them covering a pixel.
TEST_F(FlashRenderHandlerGL, TheWarmUpDrawsEachTextureCountWithTheAtlasInEachSlotOrNoneAndCoversNoPixel) {
  auto handler = MakeHandler();
  BeginFrame(*handler);
  const int drawn = handler->WarmUpBatches();
  const std::vector<uint32_t> pixels = EndFrame(*handler);
  // A batch of n textures can have the atlas in any of n slots or in none, which makes n + 1
  // pairings: 2, 3, 4 and 5 for one to four textures, 14 in all.
  EXPECT_EQ(drawn, 2 + 3 + 4 + 5);
  ASSERT_EQ(batches.size(), static_cast<size_t>(drawn));
  std::vector<std::pair<size_t, int>> pairings;  // texture count, the atlas's slot (-1: none)
  for (const SubmittedBatch& batch : batches) {
    EXPECT_EQ(batch.technique, FlashRenderHandler::TechniqueName(batch.textures.size()).c_str());
    int atlas = -1;
    for (size_t slot = 0; slot < batch.textures.size(); ++slot) {
      ASSERT_NE(batch.textures[slot], nullptr);
      const uint32_t format = batch.textures[slot]->GetFormat();
      EXPECT_TRUE(format == video::kTexA8 || format == video::kTexRGBA8888) << format;
      if (format != video::kTexA8) continue;
      // Checked before the slot is noted, so a second alpha-only texture in the same batch fails
      // here instead of replacing the first.
      EXPECT_EQ(atlas, -1) << "one alpha-only texture a batch";
      atlas = static_cast<int>(slot);
    }
    pairings.emplace_back(batch.textures.size(), atlas);
  }
  // The order of drawing is not part of the rule. Sorting puts the pairs by count and then by
  // slot, with -1 first, just as the loops below build them.
  std::sort(pairings.begin(), pairings.end());
  std::vector<std::pair<size_t, int>> expected;
  for (size_t count = 1; count <= 4; ++count) {
    // The count is cast to int because the atlas starts at -1. Compared with an unsigned size, -1
    // would turn into a huge number and the loop would never run.
    for (int atlas = -1; atlas < static_cast<int>(count); ++atlas) expected.emplace_back(count, atlas);
  }
  EXPECT_EQ(pairings, expected);
  // The warm-up runs inside a real frame, so anything it covered would be seen by the player.
  // ASSERT stops at the first such pixel instead of reporting each one.
  for (uint32_t pixel : pixels) ASSERT_EQ(pixel, kBlack) << "a warm-up batch covered a pixel";
}

}  // namespace
}  // namespace kovo::ui::test
