// The colour-grading blend on Mesa with the project's own "lutinterpolator" technique: the weights
// of each step, the alternating targets, and what the targets hold when read back.

#include "engine/ext/lut_interpolator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/tests/image_fixtures.h"
#include "engine/video/texture_loader.h"

namespace kovo {
namespace {

// Two rows are the fewest that can reveal a vertical flip.
constexpr uint32_t kWidth = 8, kHeight = 2;

// Tables of 8 x 2 texels: a top row and a bottom row of one colour each, so a flip would show.
struct Table {
  const char* name;
  uint8_t top[3], bottom[3];
};
const Table kTableA = {"table_a.tga", {200, 100, 50}, {10, 20, 30}};
const Table kTableB = {"table_b.tga", {0, 255, 128}, {250, 0, 90}};

class LutInterpolatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    if (!video::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    for (const Table* table : {&kTableA, &kTableB}) {
      char command[512];
      // The canvas is filled with the bottom colour and a rectangle from 0,0 to 7,0 then paints
      // the top row. Antialiasing is off so that the edge between the rows stays sharp and the
      // texels can be compared exactly.
      snprintf(command, sizeof command,
               "convert -size %ux%u 'xc:rgb(%d,%d,%d)' +antialias -fill 'rgb(%d,%d,%d)' -draw 'rectangle 0,0 %u,0' "
               "-orient TopLeft -depth 8 '%s'",
               kWidth, kHeight, table->bottom[0], table->bottom[1], table->bottom[2], table->top[0], table->top[1],
               table->top[2], kWidth - 1, folder.File(table->name).c_str());
      ASSERT_TRUE(video::testing::Run(command)) << command;
    }
    auto& streams = stream::StreamMgr::GetInstance();
    // The first mount serves the technique file and the second the two generated tables, so both
    // must be in place before the interpolator is built and the textures are loaded.
    mounts.push_back(streams.Mount(String(KOVO_DATA_DIR), String()));
    mounts.push_back(streams.Mount(String(folder.Path().c_str()), String()));
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<video::test::OffscreenWindow>(16);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    lut = std::make_unique<LutInterpolator>(kWidth, kHeight);
    // Fatal on purpose: the lines below take pass 0 and its shader without a null check.
    ASSERT_EQ(lut->GetMaterial().GetPassCount(), 1u) << "data/lutinterpolator.xml did not load";
    ASSERT_EQ(lut->GetMaterial().GetBindingCount(), 2u);
    const video::RenderPass* pass = lut->GetMaterial().GetTechnique()->GetPass(0);
    ASSERT_EQ(pass->shader->GetStatus(), 1) << pass->shader->GetLastError();
    for (const Table* table : {&kTableA, &kTableB}) {
      video::TexturePtr texture = video::TextureLoader::GetInstance().Get(String(table->name));
      ASSERT_NE(texture, nullptr) << table->name;
      ASSERT_EQ(texture->GetWidth(), static_cast<int32_t>(kWidth));
      tables.push_back(texture);
    }
  }
  // GoogleTest calls this after a skipped or failed SetUp too, so members may still be empty. The
  // interpolator and the textures are released while the window and driver exist, and the current
  // pointers are cleared afterwards so that the next test does not find destroyed objects. The
  // streams go last.
  void TearDown() override {
    lut.reset();
    tables.clear();
    video::TextureLoader::DestroyInstance();
    video::RenderTechniqueMgr::GetInstance().Clear();
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
    for (auto& mount : mounts) {
      // A mount that failed left a null entry, which is passed over.
      if (mount) stream::StreamMgr::GetInstance().Unmount(mount);
    }
    stream::StreamMgr::DestroyInstance();
  }

  // One frame with one update step.
  void Step(uint32_t elapsed) {
    ASSERT_TRUE(driver->BeginFrame());
    lut->Update(elapsed);
    driver->EndFrame();
  }
  // One frame with one update step, and the current target's texels after it, RGB, in the order
  // the driver reads them back (in the same frame: a target's first bind in a frame clears it).
  std::vector<uint8_t> StepAndRead(uint32_t elapsed) {
    // EXPECT is used because the fatal ASSERT macros need a function that returns void. The test
    // therefore runs on after a failure, which is why the target is checked again before it is
    // bound.
    EXPECT_TRUE(driver->BeginFrame());
    lut->Update(elapsed);
    // Starts as zeros, so a failed read gives black texels of the right count instead of a short
    // vector.
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    const video::RenderTargetPtr& target = lut->GetTarget(lut->GetCurrentIndex());
    EXPECT_NE(target, nullptr);
    EXPECT_EQ(target->GetColorTexture(), lut->GetTexture());
    if (target != nullptr) {
      target->Bind();
      EXPECT_TRUE(driver->ReadPixels(0, 0, kWidth, kHeight, rgba.data()));
    }
    driver->EndFrame();
    std::vector<uint8_t> rgb;
    // Drops alpha: 64 bytes become 48, and the texel at x, y starts at (y * 8 + x) * 3.
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
  }

  // Declared first and so destroyed last, which keeps the table files on disk until the other
  // members are gone.
  video::testing::TempFolder folder;
  std::vector<std::shared_ptr<stream::IStreamFactory>> mounts;
  std::unique_ptr<video::GLES20Driver> driver;
  std::unique_ptr<video::test::OffscreenWindow> window;
  std::unique_ptr<LutInterpolator> lut;
  std::vector<video::TexturePtr> tables;
};

TEST_F(LutInterpolatorTest, WeightsOfEachStepAndTheIdleState) {
  // Kept to show later that the second transition comes back to this same texture.
  const video::TexturePtr first = lut->GetTexture();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lut->GetCurrentIndex(), 0);
  EXPECT_FALSE(lut->IsBlending());
  Step(250);
  EXPECT_EQ(lut->GetLastWeight(), 0.0f) << "nothing is drawn before the first transition";

  // Start switches to the other target at once: the index and the texture change before any Update
  // has run.
  EXPECT_EQ(lut->Start(tables[0], 1000), 1);
  EXPECT_NE(lut->GetTexture(), first);
  // The weight is the elapsed time over the duration, capped at 1: 250 / 1000 is 0.25, and 1250 /
  // 1000 is cut to 1. The blend still runs at exactly 1000 and ends only once the time goes past
  // the duration, hence the fifth step.
  for (float expected : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
    ASSERT_TRUE(lut->IsBlending());
    Step(250);
    EXPECT_FLOAT_EQ(lut->GetLastWeight(), expected);
  }
  EXPECT_FALSE(lut->IsBlending()) << "1250 of 1000 was the last step";

  EXPECT_EQ(lut->Start(tables[1], 1000), 0);
  EXPECT_EQ(lut->GetTexture(), first) << "two transitions alternate the targets";
  // The transition to the second table has had no step yet, so this shows that a Start during a
  // running blend also switches targets.
  EXPECT_EQ(lut->Start(tables[0], 1000), 1);

  // Edge cases of the elapsed time. A duration of 0 gives weight 1 rather than a division by zero,
  // and a step of 0 does not go past it, so the blend stays active. In the last case 50 plus the
  // largest uint32_t would wrap to 49 in 32 bits, giving a weight of 0.49 and a blend that never
  // seems to end.
  struct Case {
    const char* why;
    uint32_t duration;
    std::vector<uint32_t> steps;
    std::vector<float> weights;
    bool blendingAfter;
  } cases[] = {
      {"zero duration, zero step: weight 1, still running", 0, {0}, {1.0f}, true},
      {"zero duration, a real step ends it", 0, {16}, {1.0f}, false},
      {"a huge step ends it without wrapping", 100, {50, std::numeric_limits<uint32_t>::max()}, {0.5f, 1.0f}, false},
  };
  // All cases share one interpolator, and the first leaves its blend running, so Start must also
  // reset the elapsed time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    lut->Start(tables[0], c.duration);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      Step(c.steps[i]);
      EXPECT_FLOAT_EQ(lut->GetLastWeight(), c.weights[i]);
    }
    EXPECT_EQ(lut->IsBlending(), c.blendingAfter);
  }
}

TEST_F(LutInterpolatorTest, TargetsHoldTheBlendOfPreviousResultAndNewTable) {
  // A full transition to A, read back: the table's two rows, in the read-back's row order.
  lut->Start(tables[0], 0);
  // With duration 0 a single step has weight 1, so nothing of the target's earlier content is
  // mixed in and the texels can be compared exactly.
  const std::vector<uint8_t> a = StepAndRead(16);
  ASSERT_EQ(a.size(), kWidth * kHeight * 3u);
  std::string texels;
  for (uint8_t value : a) texels += std::to_string(value) + " ";
  SCOPED_TRACE("read back: " + texels);
  // The row order of the read-back is found, not assumed: a first red value of 200 means the top
  // row comes first, while 10 would mean the bottom row.
  const bool topFirst = a[0] == kTableA.top[0];
  const Table& first = kTableA;
  for (uint32_t y = 0; y < kHeight; ++y) {
    // When the top comes first, row 0 takes the top colour and row 1 the bottom one; otherwise the
    // two swap.
    const uint8_t* expected = (y == 0) == topFirst ? first.top : first.bottom;
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(a[(y * kWidth + x) * 3 + c], expected[c]) << x << "," << y;
    }
  }

  // A quarter of the way to B over 1000: every texel 3/4 of A's and 1/4 of B's, same rows.
  lut->Start(tables[1], 1000);
  const std::vector<uint8_t> quarter = StepAndRead(250);
  for (uint32_t y = 0; y < kHeight; ++y) {
    // Uses the order found in the first read-back. This pass takes the previous target as its
    // input, so a flip between passes would put the colours in the wrong rows.
    const bool top = (y == 0) == topFirst;
    const uint8_t* from = top ? kTableA.top : kTableA.bottom;
    const uint8_t* to = top ? kTableB.top : kTableB.bottom;
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        // For the top row, red goes from 200 to 150, green from 100 to 138.75 and blue from 50 to
        // 69.5.
        const double expected = from[c] + (to[c] - from[c]) * 0.25;
        // Values such as 138.75 do not fit an 8-bit channel, so the tolerance leaves room for
        // rounding in the shader and the target.
        EXPECT_NEAR(quarter[(y * kWidth + x) * 3 + c], expected, 2) << x << "," << y << " channel " << c;
      }
    }
  }
  // The previous result stays in the other target.
  EXPECT_EQ(lut->GetCurrentIndex(), 0);
}

}  // namespace
}  // namespace kovo
