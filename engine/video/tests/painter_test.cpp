/*
 * Records draws with a Painter and checks its command bytes, its batches, and the jobs that reach
 * a recording driver. Drawing appends records to a command buffer and groups them into batches;
 * Flush turns these into geometries and submits jobs, which land in driver.jobs. Checks on raw
 * records therefore come before Flush, which empties the buffer. The GeometryPool tests use the
 * driver only to advance the frame count on which reuse depends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/video/geometry_pool.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::video {
namespace {

// Colours are packed with alpha in the top byte, then red, green and blue, so the default is
// opaque white. Fields not set here keep the defaults of PainterVertex.
PainterVertex V(float x, float y, uint32_t colour = 0xFFFFFFFF) {
  PainterVertex v;
  v.x = x;
  v.y = y;
  v.colour = colour;
  return v;
}

Material Coloured(uint32_t colour) {
  Material material;
  material.SetColor(colour);
  return material;
}

// The member order matters: the driver is built before the painter and destroyed after it, so a
// current driver exists for the painter's whole life.
class PainterTest : public ::testing::Test {
 protected:
  // A unit square with its left edge at x. The corners go round the perimeter, which lets indices
  // 0 1 2 and 0 2 3 cover it with two triangles.
  void Quad(float x) { painter.DrawQuad(V(x, 0), V(x + 1, 0), V(x + 1, 1), V(x, 1)); }
  testing::RecordingDriver driver;
  Painter painter{5000, 4, 4};
};

TEST_F(PainterTest, ColourIsStoredAsRedGreenBlueAlphaBytes) {
  painter.DrawLine(V(0, 0, 0x11223344), V(1, 1, 0xAABBCCDD));
  const uint8_t* record = painter.GetCommands().data();
  EXPECT_EQ(record[0], Painter::kKindLine);
  // 0x11223344 has alpha 11, red 22, green 33 and blue 44, so alpha moves from first to last.
  const uint8_t expected[4] = {0x22, 0x33, 0x44, 0x11};
  // A record starts with 4 bytes before its first vertex, and a line vertex has three position
  // floats (12 bytes) before its colour.
  EXPECT_EQ(std::memcmp(record + 4 + 12, expected, 4), 0);
  painter.DrawQuad(V(0, 0, 0xFF0000FF), V(1, 0), V(1, 1), V(0, 1));
  const uint8_t* quad = painter.GetCommands().data() + Painter::kLineRecordBytes;
  const uint8_t blue[4] = {0x00, 0x00, 0xFF, 0xFF};
  // A quad vertex also has two texture coordinates, so its colour comes after five floats, at byte
  // 20.
  EXPECT_EQ(std::memcmp(quad + 4 + 20, blue, 4), 0);
  EXPECT_EQ(painter.GetCommandLength(), Painter::kLineRecordBytes + Painter::kQuadRecordBytes);
}

TEST_F(PainterTest, SameMaterialGivesOneJobAndAChangeGivesTwo) {
  Quad(0);
  Quad(2);
  painter.Flush();
  ASSERT_EQ(driver.jobs.size(), 1u);
  EXPECT_EQ(driver.jobs[0].start, 0u);
  EXPECT_EQ(driver.jobs[0].count, 12u);
  EXPECT_STREQ(driver.jobs[0].name.c_str(), "Painter TriQuad");
  EXPECT_FALSE(driver.jobs[0].hasCenter);
  // Two quads of six indices make the count of 12. The second quad's vertices follow the first's,
  // so its indices are the same pattern plus 4.
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  EXPECT_EQ(driver.jobs[0].geometry->indices, indices);

  // Jobs pile up over flushes, so the list is emptied to make the next checks count from zero.
  driver.jobs.clear();
  painter.SetMaterial(Coloured(0xFF00FF00));
  Quad(0);
  painter.SetMaterial(Coloured(0xFF0000FF));
  Quad(2);
  painter.Flush();
  ASSERT_EQ(driver.jobs.size(), 2u);
  EXPECT_EQ(driver.jobs[0].colour, 0xFF00FF00u);
  EXPECT_EQ(driver.jobs[1].colour, 0xFF0000FFu);
  // Both batches share one geometry; the second range starts after the first quad's six indices.
  EXPECT_EQ(driver.jobs[1].start, 6u);
  EXPECT_EQ(driver.jobs[0].geometry, driver.jobs[1].geometry);
}

TEST_F(PainterTest, LineBetweenQuadsMakesThreeBatchesAndGeometries) {
  Quad(0);
  // The line ends the first quad batch. The second quad has the same material but opens a new
  // batch, so the recorded order is kept.
  painter.DrawLine(V(0, 0), V(5, 5));
  Quad(2);
  EXPECT_EQ(painter.GetBatches().size(), 3u);
  painter.Flush();
  ASSERT_EQ(driver.jobs.size(), 3u);
  EXPECT_STREQ(driver.jobs[1].name.c_str(), "Painter Lines");
  EXPECT_EQ(driver.jobs[1].count, 2u);
  EXPECT_NE(driver.jobs[0].geometry, driver.jobs[2].geometry);
  EXPECT_EQ(painter.GetGeometriesUsed(), 3u);
  EXPECT_TRUE(painter.GetBatches().empty());
  EXPECT_EQ(painter.GetCommandLength(), 0u);
}

TEST_F(PainterTest, BatchesBeyondOneGeometryAreSplitNotDropped) {
  // The last quad of a full geometry ends at index 4 * n - 1. For that to be 65535, n is 16384,
  // and the 10 extra quads must go to a second geometry.
  const uint32_t quads = Painter::kMaxQuadsPerGeometry + 10;
  for (uint32_t i = 0; i < quads; ++i) Quad(static_cast<float>(i));
  const uint32_t lines = Painter::kMaxLinesPerGeometry + 5;
  for (uint32_t i = 0; i < lines; ++i) painter.DrawLine(V(0, 0), V(1, 1));
  painter.Flush();
  uint32_t quadIndices = 0, lineVertices = 0;
  int quadGeometries = 0, lineGeometries = 0;
  for (const auto& job : driver.jobs) {
    if (job.name == "Painter TriQuad") {
      quadIndices += job.count;
      ++quadGeometries;
    } else {
      lineVertices += job.count;
      ++lineGeometries;
    }
  }
  EXPECT_EQ(quadIndices, quads * 6);
  EXPECT_EQ(lineVertices, lines * 2);
  EXPECT_EQ(quadGeometries, 2);
  EXPECT_EQ(lineGeometries, 2);
  // The last quad of the first geometry uses the highest 16-bit index.
  EXPECT_EQ(driver.jobs[0].geometry->indices.back(), 65535);
}

TEST_F(PainterTest, AnExhaustedPoolStillDrawsEveryBatch) {
  Painter small(100, 1, 1);
  // Alternating quads and lines keeps neighbouring draws from merging, so three rounds give six
  // batches.
  for (int i = 0; i < 3; ++i) {
    small.DrawQuad(V(0, 0), V(1, 0), V(1, 1), V(0, 1));
    small.DrawLine(V(0, 0), V(1, 1));
  }
  small.Flush();
  EXPECT_EQ(driver.jobs.size(), 6u);  // six batches in one frame, pools of one
}

TEST_F(PainterTest, DisabledRenderingConsumesBatches) {
  Painter::DisableRendering() = true;
  Quad(0);
  painter.Flush();
  // The switch is reached through the class and outlives this painter, so it is restored before
  // the checks for the tests that follow.
  Painter::DisableRendering() = false;
  EXPECT_TRUE(driver.jobs.empty());
  EXPECT_EQ(painter.GetCommandLength(), 0u);
}

TEST_F(PainterTest, MaterialList) {
  painter.SetMaterial(Coloured(1));
  painter.SetMaterial(Coloured(1));
  EXPECT_EQ(painter.GetMaterialCount(), 2u);  // the default and one
  // Each new colour adds one entry. The loop stops once the count passes the limit, at 101, so the
  // next new material is the one that forces a flush.
  for (uint32_t c = 2; painter.GetMaterialCount() <= Painter::kMaxListEntries; ++c) painter.SetMaterial(Coloured(c));
  EXPECT_EQ(painter.GetMaterialCount(), 101u);
  painter.SetMaterial(Coloured(999));
  EXPECT_EQ(painter.GetMaterialCount(), 2u);  // flushed first
  painter.Flush();
  // A flush keeps just the material in use, here 999, as the single entry.
  EXPECT_EQ(painter.GetMaterialCount(), 1u);
  EXPECT_EQ(painter.GetMaterial()->GetColor(), 999u);
}

TEST_F(PainterTest, CameraList) {
  CameraSnapshot a;
  // Makes a differ from b, so that the two get separate entries.
  a.viewProjection.m[0] = 2.0f;
  CameraSnapshot b;
  EXPECT_EQ(painter.SetCamera(&a), 0);
  EXPECT_EQ(painter.SetCamera(&b), 1);
  EXPECT_EQ(painter.SetCamera(static_cast<const CameraSnapshot*>(nullptr)), 255);
  EXPECT_EQ(painter.SetCamera(&b), 1);  // the last listed camera again
  EXPECT_EQ(painter.GetCameraCount(), 2u);
  Quad(0);
  painter.Flush();
  ASSERT_EQ(driver.jobs.size(), 1u);
  EXPECT_TRUE(driver.jobs[0].hasCenter);
  // The camera in use, b, stays listed after the flush. With no camera set, as below, the list
  // ends up empty.
  EXPECT_EQ(painter.GetCameraCount(), 1u);
  painter.SetCamera(static_cast<const CameraSnapshot*>(nullptr));
  painter.Flush();
  EXPECT_EQ(painter.GetCameraCount(), 0u);
}

TEST_F(PainterTest, TransformIsAppliedWhenRecorded) {
  Matrix4 nearIdentity;
  // The sum rounds to the next float above 1, so this matrix really differs from the identity but
  // is close enough to be treated as one.
  nearIdentity.m[0] = 1.0f + 1.0e-7f;
  painter.SetTransform(nearIdentity);
  EXPECT_FALSE(painter.IsTransformApplied());
  Matrix4 move;
  // Elements 12 and 13 hold the translation, so (1, 2) becomes (11, 22) in the record itself,
  // before any flush.
  move.m[12] = 10;
  move.m[13] = 20;
  painter.SetTransform(move);
  painter.DrawLine(V(1, 2), V(3, 4));
  float position[3];
  std::memcpy(position, painter.GetCommands().data() + 4, sizeof position);
  EXPECT_FLOAT_EQ(position[0], 11);
  EXPECT_FLOAT_EQ(position[1], 22);
}

TEST_F(PainterTest, RectCorners) {
  PainterVertex a = V(0, 0);
  PainterVertex b = V(10, 5);
  b.u = 1;
  b.v = 1;
  painter.DrawRect(a, b);
  const uint8_t* record = painter.GetCommands().data() + 4;
  // Each row is x, y, u, v. The second and fourth corners mix the two given ones: (10, 0) takes x
  // and u from b, y and v from a.
  const float expected[4][4] = {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 5, 1, 1}, {0, 5, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    // The floats are x, y, z, u, v; index 2, the depth, is not checked. The colour fills the last
    // 4 of the 24 bytes.
    float vertex[5];
    std::memcpy(vertex, record + i * 24, sizeof vertex);
    EXPECT_FLOAT_EQ(vertex[0], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(vertex[1], expected[i][1]) << i;
    EXPECT_FLOAT_EQ(vertex[3], expected[i][2]) << i;
    EXPECT_FLOAT_EQ(vertex[4], expected[i][3]) << i;
  }
  painter.DrawRectOutline(a, b);
  EXPECT_EQ(painter.GetBatches().size(), 2u);
  EXPECT_EQ(painter.GetBatches()[1].count, 4u);
}

TEST_F(PainterTest, FullScreenQuadCoversTheWindow) {
  painter.DrawFullScreenQuad(0xFF000000);
  float corner[3];
  // Skips the 4 leading bytes and two vertices to reach the third corner, which must equal the
  // recording window's 320 x 480 size.
  std::memcpy(corner, painter.GetCommands().data() + 4 + 2 * 24, sizeof corner);
  EXPECT_FLOAT_EQ(corner[0], 320);
  EXPECT_FLOAT_EQ(corner[1], 480);
}

TEST_F(PainterTest, FrameEndFlushesAndReleaseDropsGeometries) {
  ASSERT_TRUE(driver.BeginFrame());
  Quad(0);
  // No explicit Flush: ending the frame has to submit the painter's quad.
  ASSERT_TRUE(driver.EndFrame());
  EXPECT_EQ(driver.jobs.size(), 1u);
  const size_t made = driver.made.size();
  driver.ReleaseResources();
  ASSERT_TRUE(driver.BeginFrame());
  Quad(0);
  driver.EndFrame();
  EXPECT_EQ(driver.made.size(), made + 1);  // a new geometry after the release
}

TEST(GeometryPool, ReusesOnlyAfterFourFrames) {
  testing::RecordingDriver driver;
  GeometryPool pool(1);
  EXPECT_EQ(pool.Acquire(), nullptr);  // no factory
  EXPECT_EQ(pool.GetSize(), 0u);
  pool.SetFactory([]() { return std::make_shared<testing::RecordingGeometry>(); });
  for (int i = 0; i < 10; ++i) driver.BeginFrame(), driver.EndFrame();  // frame 10
  GeometryPtr first = pool.Acquire();
  ASSERT_NE(first, nullptr);
  auto* recorded = static_cast<testing::RecordingGeometry*>(first.get());
  // The recording geometry never updates this itself, so the test plays the draw in frame 10.
  // Frame 13 is three frames later and too early; frame 14 makes the full four.
  recorded->lastDrawFrame = 10;
  for (int i = 0; i < 3; ++i) driver.BeginFrame(), driver.EndFrame();  // frame 13
  EXPECT_EQ(pool.Acquire(), nullptr);  // at the maximum
  driver.BeginFrame(), driver.EndFrame();  // frame 14
  EXPECT_EQ(pool.Acquire(), first);
  recorded->useCount = 1;
  EXPECT_EQ(pool.Acquire(), nullptr);  // in use by a queued draw
  recorded->useCount = 0;
  pool.Clear();
  GeometryPtr fresh = pool.Acquire();
  // The test still holds first, so the new geometry cannot reuse its address and the pointer
  // comparison is reliable.
  EXPECT_NE(fresh, first);
}

TEST(GeometryPool, GrowsToItsMaximumWhileGeometriesRest) {
  testing::RecordingDriver driver;
  GeometryPool pool(3);
  pool.SetFactory([]() { return std::make_shared<testing::RecordingGeometry>(); });
  // No frame passes between these calls, so an earlier geometry cannot be handed out again and the
  // pool has to make new ones up to three.
  GeometryPtr a = pool.Acquire(), b = pool.Acquire(), c = pool.Acquire();
  EXPECT_TRUE(a && b && c);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.Acquire(), nullptr);
  EXPECT_EQ(pool.GetSize(), 3u);
}

}  // namespace
}  // namespace kovo::video
