// Masks through the stencil buffer on Mesa: the render states each mask operation leaves on the
// batches, in order, and the pixels the masked content reaches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/tests/flash_gl_fixture.h"

namespace kovo::ui::test {
namespace {

// Colours are written as 0xRRGGBBAA, the form in which At returns a pixel. Opaque black is what
// the tests expect where no content was drawn.
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kBlack = 0x000000FF;

// A batch's state in short: technique, colour writes, stencil test, function, reference, pass op.
std::string StateOf(const SubmittedBatch& batch) {
  const video::RenderState& s = batch.state;
  // Without ".xml" in the name, find gives npos and the whole name is kept.
  std::string text = batch.technique.substr(0, batch.technique.find(".xml"));
  text += batch.state.colorWriteMask == 0 ? " nocolour" : " colour";
  // Function, reference and operation have no effect while the stencil test is off, so they are
  // left out.
  if (!s.Has(video::RenderState::kStencilTest)) return text + " nostencil";
  // The state's numeric values index these two arrays directly, so the names must stay in the
  // order of those values.
  static const char* const kFuncs[] = {"less", "lequal", "equal", "gequal", "greater", "notequal", "always", "never"};
  static const char* const kOps[] = {"keep", "zero", "replace", "invert", "incr", "decr", "incrwrap", "decrwrap"};
  return text + " " + kFuncs[s.stencilFunc] + " " + std::to_string(s.stencilRef) + " " + kOps[s.frontPass];
}

using FlashMasksGL = FlashGLTest;

// In the nested row the first mask raises the left half from 0 to 1 and the second raises its top
// part to 2. Red passes where the value is 2, the top-left quadrant. The first disable lowers 2 to
// 1 again, so blue passes in the whole left half but covers only the bottom. The second disable
// submits no batch.
TEST_F(FlashMasksGL, MaskSequencesSetTheStencilStatesInOrderAndClipTheContent) {
  // Operations: 'b' begin, 'e' end, 'd' disable; 'L' a left-half mask shape, 'T' a top-half
  // one, 'r' red content over the whole frame, 'u' blue content over the bottom half.
  struct Row {
    const char* why;
    const char* operations;
    int renderMode;
    // The complete list in order, so one extra or missing batch fails the row.
    std::vector<std::string> states;
    // Expected pixels at the four quadrants: top-left, top-right, bottom-left, bottom-right.
    uint32_t quadrants[4];
  } rows[] = {
      {"one mask", "bLerd", 0,
       {"flinta_stencil nocolour gequal 0 zero", "flinta_stencil nocolour equal 0 incr", "flinta_1tex colour equal 1 keep"},
       {kRed, kBlack, kRed, kBlack}},
      {"two nested: the inner falls back to the outer by the full-frame quad", "bLebTerdud", 0,
       {"flinta_stencil nocolour gequal 0 zero", "flinta_stencil nocolour equal 0 incr",
        "flinta_stencil nocolour equal 1 incr", "flinta_1tex colour equal 2 keep", "flinta_stencil nocolour equal 2 decr",
        "flinta_1tex colour equal 1 keep"},
       {kRed, kBlack, kBlue, kBlack}},
      {"render mode 2 draws the content unmasked", "bLerd", 2, {"flinta_1tex colour nostencil"}, {kRed, kRed, kRed, kRed}},
      {"a disable without a mask does nothing", "dr", 0, {"flinta_1tex colour nostencil"}, {kRed, kRed, kRed, kRed}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto handler = MakeHandler();
    handler->setHostMode(row.renderMode);
    // The flag is shared by all handlers, so it is switched off again after the frame.
    FlashRenderHandler::SendDrawInfo() = true;
    BeginFrame(*handler);
    for (const char* op = row.operations; *op != '\0'; ++op) {
      switch (*op) {
        case 'b': handler->beginSubmitMask(); break;
        case 'e': handler->endSubmitMask(); break;
        case 'd': handler->disableMask(); break;
        // The white is never seen, because mask shapes are drawn with colour writes off; in render
        // mode 2 they are not submitted at all.
        case 'L': handler->setFillColor(0, {255, 255, 255, 255}), FillRect(*handler, 0, 0, 32, 64); break;
        case 'T': handler->setFillColor(0, {255, 255, 255, 255}), FillRect(*handler, 0, 0, 64, 32); break;
        case 'r': handler->setFillColor(0, {255, 0, 0, 255}), FillRect(*handler, 0, 0, 64, 64); break;
        case 'u': handler->setFillColor(0, {0, 0, 255, 255}), FillRect(*handler, 0, 32, 64, 64); break;
      }
    }
    // From here to the end of the loop body this name means the count and hides the table.
    const int rows = handler->DrawInfoRowCount();
    const std::vector<uint32_t> pixels = EndFrame(*handler);
    FlashRenderHandler::SendDrawInfo() = false;
    std::vector<std::string> states;
    for (const SubmittedBatch& batch : batches) states.push_back(StateOf(batch));
    EXPECT_EQ(states, row.states);
    // Every begun mask has been disabled by now, and the row with a lone disable shows that the
    // depth does not fall below 0.
    EXPECT_EQ(handler->MaskDepth(), 0);
    // The centres of the quadrants, 16 pixels from the mask edges at 32, where rounding along an
    // edge cannot matter.
    const int at[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int q = 0; q < 4; ++q) EXPECT_EQ(At(pixels, at[q][0], at[q][1]), row.quadrants[q]) << "quadrant " << q;
    if (row.renderMode == 2) {
      EXPECT_EQ(rows, 0) << "no statistics rows in render mode 2";
    } else if (row.operations[0] == 'b') {
      EXPECT_GT(rows, 0);
    }
  }
}

// One left-half mask and 256 full-frame ones make 257, two more than the 255 an 8-bit stencil
// value can count.
TEST_F(FlashMasksGL, MasksBeyondTheStencilsDepthKeepTheContentClippedByTheOuterOnes) {
  auto handler = MakeHandler();
  BeginFrame(*handler);
  handler->beginSubmitMask();
  handler->setFillColor(0, {255, 255, 255, 255});
  FillRect(*handler, 0, 0, 32, 64);
  handler->endSubmitMask();
  // Starts at 1 because the left-half mask was the first. These masks cover the whole frame, so
  // only the outermost one limits the content.
  for (int i = 1; i < 257; ++i) {
    handler->beginSubmitMask();
    handler->setFillColor(0, {255, 255, 255, 255});
    FillRect(*handler, 0, 0, 64, 64);
    handler->endSubmitMask();
  }
  EXPECT_EQ(handler->MaskDepth(), 255);
  handler->setFillColor(0, {255, 0, 0, 255});
  FillRect(*handler, 0, 0, 64, 64);
  // One disable for each begun mask, including the two beyond the limit.
  for (int i = 0; i < 257; ++i) handler->disableMask();
  EXPECT_EQ(handler->MaskDepth(), 0);
  handler->disableMask();
  EXPECT_EQ(handler->MaskDepth(), 0);
  const std::vector<uint32_t> pixels = EndFrame(*handler);
  EXPECT_EQ(At(pixels, 16, 16), kRed) << "the content of the deepest mask shows inside the outer masks";
  EXPECT_EQ(At(pixels, 48, 16), kBlack) << "and stays clipped by the outermost";
}

// Both quads span the full width, so black on the right half shows that the stencil test still
// holds for the second texture.
TEST_F(FlashMasksGL, ATextureChangeInsideAMaskKeepsTheStencilSettings) {
  auto handler = MakeHandler();
  BeginFrame(*handler);
  handler->beginSubmitMask();
  handler->setFillColor(0, {255, 255, 255, 255});
  FillRect(*handler, 0, 0, 32, 64);
  handler->endSubmitMask();
  flinta::BitmapInfo* red = SolidBitmap(*handler, 4, kRed);
  flinta::BitmapInfo* blue = SolidBitmap(*handler, 4, kBlue);
  handler->drawBitmapQuad(flinta::Matrix(), red, flinta::Rect{0, 64, 0, 32}, flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
  handler->drawBitmapQuad(flinta::Matrix(), blue, flinta::Rect{0, 64, 32, 64}, flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
  handler->disableMask();
  const std::vector<uint32_t> pixels = EndFrame(*handler);
  // Batch 0 clears the stencil, batch 1 draws the mask shape and batch 2 holds the two quads
  // together. Stopping here on a shorter list protects the index below.
  ASSERT_GE(batches.size(), 3u);
  EXPECT_EQ(StateOf(batches[2]), "flinta_2tex colour equal 1 keep") << "two textures under the mask's stencil test";
  EXPECT_EQ(At(pixels, 16, 16), kRed);
  EXPECT_EQ(At(pixels, 48, 16), kBlack);
  EXPECT_EQ(At(pixels, 16, 48), kBlue);
  EXPECT_EQ(At(pixels, 48, 48), kBlack);
}

}  // namespace
}  // namespace kovo::ui::test
