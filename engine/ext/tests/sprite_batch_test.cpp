// The sprites' own quad batch and the sprite manager's statistics, against the recording driver:
// what each painted module writes into the batch geometry, when batches are flushed, and what is
// refused (no batch, an exhausted pool, unknown modules, no page).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo {
namespace {

using video::testing::RecordingDriver;
using video::testing::RecordingGeometry;

// A page of a given size; texture coordinates are texels divided by it.
class SizedTexture : public video::testing::NamedTexture {
 public:
  // The size is free, including a width of 0, which stands for a page that texture coordinates
  // cannot be divided by.
  SizedTexture(int32_t width, int32_t height) : NamedTexture(String("page")), m_width(width), m_height(height) {}
  int32_t GetWidth() const override { return m_width; }
  int32_t GetHeight() const override { return m_height; }

 private:
  int32_t m_width, m_height;
};

// One corner of a batched quad as written: position (x, y, z, w), texture coordinates, RGBA bytes.
struct Corner {
  float position[4];
  float uv[2];
  uint8_t rgba[4];
};

// The vertices are interleaved, and the offsets follow the attribute order: positions, texture
// coordinates, colours. With a stride of 28 bytes, vertex 3 starts at byte 84. The index is not
// checked, so the caller has to keep it below the vertex count.
Corner CornerOf(const RecordingGeometry& geometry, uint32_t vertex) {
  Corner corner;
  const uint8_t* at = geometry.vertices.data() + static_cast<size_t>(vertex) * geometry.stride;
  std::memcpy(corner.position, at + geometry.offsets[0], sizeof corner.position);
  std::memcpy(corner.uv, at + geometry.offsets[1], sizeof corner.uv);
  std::memcpy(corner.rgba, at + geometry.offsets[2], sizeof corner.rgba);
  return corner;
}

// A sprite of the sample file's modules (8 x 4 at texel (0, 0), 4 x 8 at (8, 0), a sizeless mark)
// on a 16 x 8 page, read from a file so that it is a real loaded sprite.
class SpriteBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a literal pointer, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/sprite_batch_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    const std::string bytes = testing::WriteSpriteFile(testing::SampleSprite());
    FILE* file = std::fopen((m_folder + "/s.bsprite").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    auto source = stream::CreateStreamFactory(String(m_folder.c_str()), String("*"));
    sprite = Sprite::Create(*source, String("s"));
    ASSERT_NE(sprite, nullptr);
    sprite->AddPage(std::make_shared<SizedTexture>(16, 8));
    // Material, geometry cache and render mode are reached through static calls and so outlive a
    // single test. They are put into a known state here, which makes the first batch of each test
    // ask this test's driver for its geometry.
    SpriteMgr::InitMaterial();
    SpriteMgr::ClearGeometryCache();
    Sprite::SetRenderMode(0);
  }
  void TearDown() override {
    // Runs while the fixture's driver still exists, since members are destroyed only after
    // TearDown. Otherwise cached geometry from this driver could reach the next test.
    SpriteMgr::ClearGeometryCache();
    stream::StreamMgr::DestroyInstance();
    std::string command = "rm -rf " + m_folder;
    (void)std::system(command.c_str());
  }
  // Uses at, so asking for a job that was never submitted throws and fails the test instead of
  // reading past the end.
  const RecordingGeometry& JobGeometry(size_t job) { return *driver.jobs.at(job).geometry; }

  // Declared before the sprite and therefore destroyed after it, so the sprite never outlives the
  // driver.
  RecordingDriver driver;
  std::string m_folder;
  std::unique_ptr<Sprite> sprite;
};

TEST_F(SpriteBatchTest, BatchGeometryHoldsTwoHundredFiftyQuadsWithFixedIndices) {
  sprite->BeginBatch(0);
  // BeginBatch alone obtains the geometry, before anything is painted.
  ASSERT_EQ(driver.made.size(), 1u);
  const RecordingGeometry& geometry = *driver.made[0];
  EXPECT_EQ(geometry.primitive, video::PrimitiveType::Triangles);
  ASSERT_EQ(geometry.names.size(), 3u);
  EXPECT_STREQ(geometry.names[0].c_str(), "positions");
  EXPECT_STREQ(geometry.names[1].c_str(), "uv0");
  EXPECT_STREQ(geometry.names[2].c_str(), "colors");
  EXPECT_EQ(geometry.stride, 16u + 8u + 4u);
  // 250 quads of 6 indices each. The indices are full from the start and do not depend on what is
  // painted; a flush only decides how many of them the job uses.
  ASSERT_EQ(geometry.indices.size(), 1500u);
  const uint16_t corners[6] = {0, 3, 1, 0, 2, 3};  // top-left, bottom-right, top-right; top-left, bottom-left, bottom-right
  for (uint32_t quad = 0; quad < 250; ++quad) {
    // Each quad owns four vertices, so quad 2 reads 8, 11, 9, 8, 10, 11.
    for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(geometry.indices[quad * 6 + i], quad * 4 + corners[i]) << quad;
  }
  sprite->Flush();
  EXPECT_TRUE(driver.jobs.empty()) << "an empty batch draws nothing";
}

TEST_F(SpriteBatchTest, PaintedModuleWritesCornersTexelsAndColour) {
  // The counter is static and goes on counting across tests, so only its growth can be checked.
  const uint32_t drawnBefore = Sprite::GetBatchesDrawn();
  // Alpha is in the top byte, followed by red, green and blue. The batch stores the bytes as red,
  // green, blue, alpha, hence 10 20 30 80 in the check below.
  sprite->SetColor(0x80102030u);
  sprite->BeginBatch(7);
  sprite->PaintModule(0, 2, 3, 0);  // 8 x 4 texels at (0, 0)
  sprite->PaintModule(1, 20, 0, 0);  // 4 x 8 texels at (8, 0)
  EXPECT_EQ(Sprite::GetBatchQuadCount(), 2u);
  sprite->Flush();
  ASSERT_EQ(driver.jobs.size(), 1u);
  EXPECT_STREQ(driver.jobs[0].name.c_str(), "sprite old rendering");
  EXPECT_EQ(Sprite::GetBatchesDrawn(), drawnBefore + 1);
  EXPECT_EQ(sprite->GetColor(), 0xFFFFFFFFu) << "a flush resets the colour";
  const RecordingGeometry& geometry = JobGeometry(0);
  EXPECT_EQ(geometry.vertexCount, 8u);
  EXPECT_EQ(geometry.indexCount, 12u);

  // Corners in written order: top-left, top-right, bottom-left, bottom-right. Module 1 covers
  // texels 8 to 12 of 16 across and 0 to 8 of 8 down, so u runs from 0.5 to 0.75 and v from 0 to
  // 1.
  struct Expected {
    float x, y, u, v;
  } expected[8] = {
      {2, 3, 0, 0},      {10, 3, 0.5f, 0},      {2, 7, 0, 0.5f},      {10, 7, 0.5f, 0.5f},
      {20, 0, 0.5f, 0},  {24, 0, 0.75f, 0},     {20, 8, 0.5f, 1},     {24, 8, 0.75f, 1},
  };
  for (uint32_t vertex = 0; vertex < 8; ++vertex) {
    SCOPED_TRACE(vertex);
    const Corner corner = CornerOf(geometry, vertex);
    EXPECT_FLOAT_EQ(corner.position[0], expected[vertex].x);
    EXPECT_FLOAT_EQ(corner.position[1], expected[vertex].y);
    EXPECT_FLOAT_EQ(corner.position[2], 0);
    EXPECT_FLOAT_EQ(corner.position[3], 1);
    EXPECT_FLOAT_EQ(corner.uv[0], expected[vertex].u);
    EXPECT_FLOAT_EQ(corner.uv[1], expected[vertex].v);
    const uint8_t rgba[4] = {0x10, 0x20, 0x30, 0x80};
    EXPECT_EQ(std::memcmp(corner.rgba, rgba, 4), 0);
  }
}

TEST_F(SpriteBatchTest, MirrorsAndQuarterTurnPlaceTheTexelCorners) {
  // Module 0 is 8 wide and 4 high, painted at (0, 0): the screen place of each texel corner
  // (top-left, top-right, bottom-left, bottom-right).
  struct Case {
    const char* why;
    // Bit 1 mirrors across, bit 2 mirrors upside down and bit 4 turns clockwise by a quarter. The
    // mirrors act on the turned picture: the texel top-left lands at (4, 0) after the turn, and
    // mirroring across within the new width of 4 takes it to (0, 0).
    uint8_t flags;
    float x[4], y[4];
  } cases[] = {
      {"plain", 0, {0, 8, 0, 8}, {0, 0, 4, 4}},
      {"mirrored across", 1, {8, 0, 8, 0}, {0, 0, 4, 4}},
      {"mirrored upside down", 2, {0, 8, 0, 8}, {4, 4, 0, 0}},
      {"both mirrors", 3, {8, 0, 8, 0}, {4, 4, 0, 0}},
      {"quarter turn: 4 wide, 8 high", 4, {4, 4, 0, 0}, {0, 8, 0, 8}},
      {"quarter turn, mirrored across", 5, {0, 0, 4, 4}, {0, 8, 0, 8}},
      {"quarter turn, mirrored upside down", 6, {4, 4, 0, 0}, {8, 0, 8, 0}},
      {"quarter turn, both mirrors", 7, {0, 0, 4, 4}, {8, 0, 8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    driver.jobs.clear();
    sprite->BeginBatch(0);
    sprite->PaintModule(0, 0, 0, c.flags);
    sprite->Flush();
    ASSERT_EQ(driver.jobs.size(), 1u);
    // The texture coordinates are the same for every case: flags move the corners on the screen
    // and leave each vertex with its own texel corner.
    const float texelU[4] = {0, 0.5f, 0, 0.5f}, texelV[4] = {0, 0, 0.5f, 0.5f};
    for (uint32_t k = 0; k < 4; ++k) {
      const Corner corner = CornerOf(JobGeometry(0), k);
      EXPECT_FLOAT_EQ(corner.position[0], c.x[k]) << k;
      EXPECT_FLOAT_EQ(corner.position[1], c.y[k]) << k;
      EXPECT_FLOAT_EQ(corner.uv[0], texelU[k]) << k;
      EXPECT_FLOAT_EQ(corner.uv[1], texelV[k]) << k;
    }
  }
}

TEST_F(SpriteBatchTest, ScaleClipAndTransforms) {
  struct Case {
    const char* why;
    // Scales the place as well as the size: at (1, 1) with scale 2, the 8 x 4 module covers (2, 2)
    // to (18, 10).
    float scale;
    bool clip;
    // Given before scaling, as module places are. A width of 3 at scale 2 cuts at 6 on the screen,
    // which is 3 texels into the module, so u ends at 3 / 16. Cutting trims the texture
    // coordinates along with the corners, so the picture is cropped and not squeezed.
    float clipX, clipY, clipW, clipH;
    bool transformA, transformB;
    float x, y;  // where module 0 (8 x 4) is painted
    float left, top, right, bottom;  // top-left and bottom-right corners written
    float u0, v0, u1, v1;            // their texture coordinates
  } cases[] = {
      {"scaled by 2", 2, false, 0, 0, 0, 0, false, false, 1, 1, 2, 2, 18, 10, 0, 0, 0.5f, 0.5f},
      {"cut on the left by 2", 1, true, 0, 0, 960, 640, false, false, -2, 0, 0, 0, 6, 4, 2 / 16.0f, 0, 0.5f, 0.5f},
      {"cut on the right and bottom", 1, true, 0, 0, 5, 3, false, false, 0, 0, 0, 0, 5, 3, 0, 0, 5 / 16.0f, 3 / 8.0f},
      {"clip rectangle scaled with the sprite", 2, true, 0, 0, 3, 100, false, false, 0, 0, 0, 0, 6, 8, 0, 0,
       3 / 16.0f, 0.5f},
      {"A turns a half turn about the anchor (4, 2)", 1, false, 0, 0, 0, 0, true, false, 0, 0, 8, 4, 0, 0, 0, 0,
       0.5f, 0.5f},
      {"B moves by (100, 50) after A", 1, false, 0, 0, 0, 0, true, true, 0, 0, 108, 54, 100, 50, 0, 0, 0.5f, 0.5f},
  };
  // Negating x and y is a half turn about the z axis. About the anchor (4, 2) it exchanges the
  // corners (0, 0) and (8, 4), and the move applied afterwards takes them to (108, 54) and (100,
  // 50).
  math::Matrix4 halfTurn;
  halfTurn.m[0] = -1;
  halfTurn.m[5] = -1;
  math::Matrix4 move;
  move.SetTranslation({100, 50, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    driver.jobs.clear();
    // Every setting is written for every case because the sprite keeps it between batches; a null
    // pointer takes a transform off again.
    sprite->SetScale(c.scale);
    sprite->SetClip(c.clip);
    sprite->SetClipRect(c.clipX, c.clipY, c.clipW, c.clipH);
    sprite->SetAnchor(4, 2);
    sprite->SetTransformA(c.transformA ? &halfTurn : nullptr);
    sprite->SetTransformB(c.transformB ? &move : nullptr);
    sprite->BeginBatch(0);
    sprite->PaintModule(0, c.x, c.y, 0);
    sprite->Flush();
    ASSERT_EQ(driver.jobs.size(), 1u);
    const Corner topLeft = CornerOf(JobGeometry(0), 0), bottomRight = CornerOf(JobGeometry(0), 3);
    EXPECT_NEAR(topLeft.position[0], c.left, 1e-5f);
    EXPECT_NEAR(topLeft.position[1], c.top, 1e-5f);
    EXPECT_NEAR(bottomRight.position[0], c.right, 1e-5f);
    EXPECT_NEAR(bottomRight.position[1], c.bottom, 1e-5f);
    EXPECT_FLOAT_EQ(topLeft.uv[0], c.u0);
    EXPECT_FLOAT_EQ(topLeft.uv[1], c.v0);
    EXPECT_FLOAT_EQ(bottomRight.uv[0], c.u1);
    EXPECT_FLOAT_EQ(bottomRight.uv[1], c.v1);
  }
  // Clipped away entirely: nothing painted.
  sprite->SetScale(1);
  sprite->SetTransformA(nullptr);
  sprite->SetTransformB(nullptr);
  sprite->SetClip(true);
  sprite->SetClipRect(0, 0, 960, 640);
  driver.jobs.clear();
  sprite->BeginBatch(0);
  // Covers x from -20 to -12, wholly left of the clip rectangle, so no quad may be counted and the
  // flush has nothing to submit.
  sprite->PaintModule(0, -20, 0, 0);
  EXPECT_EQ(Sprite::GetBatchQuadCount(), 0u);
  sprite->Flush();
  EXPECT_TRUE(driver.jobs.empty());
}

TEST_F(SpriteBatchTest, The251stQuadFlushesTheFirst250) {
  sprite->BeginBatch(0);
  // Quads 0 to 249 fill the geometry. Painting the next one first submits them as a job and then
  // starts over, without the caller having to begin a new batch.
  for (int i = 0; i < 251; ++i) sprite->PaintModule(0, static_cast<float>(i), 0, 0);
  ASSERT_EQ(driver.jobs.size(), 1u);
  EXPECT_EQ(JobGeometry(0).indexCount, 1500u);
  EXPECT_EQ(JobGeometry(0).vertexCount, 1000u);
  EXPECT_EQ(Sprite::GetBatchQuadCount(), 1u);
  sprite->Flush();
  ASSERT_EQ(driver.jobs.size(), 2u);
  EXPECT_EQ(JobGeometry(1).indexCount, 6u);
  // The quad that caused the flush, painted at x = 250, is the first of the new batch, so it is
  // neither lost nor drawn twice.
  EXPECT_FLOAT_EQ(CornerOf(JobGeometry(1), 0).position[0], 250.0f);
}

TEST_F(SpriteBatchTest, NothingIsPaintedWithoutABatchAModuleOrAPage) {
  struct Case {
    const char* why;
    bool begin;
    bool allowGeometry;
    // The sample has modules 0 to 2, so 3 is the first index past them and 2 is the mark without a
    // size.
    int32_t module;
    bool usablePage;
  } cases[] = {
      {"never begun", false, true, 0, true},
      {"the pool gave no geometry", true, false, 0, true},
      {"a negative module index", true, true, -1, true},
      {"a module index past the modules", true, true, 3, true},
      {"a module without size", true, true, 2, true},
      {"a page of width 0", true, true, 0, false},
  };
  sprite->AddPage(std::make_shared<SizedTexture>(0, 8));  // page 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this, a geometry cached by an earlier case could be handed out and the driver's
    // refusal would never be met.
    SpriteMgr::ClearGeometryCache();
    driver.jobs.clear();
    driver.allowGeometry = c.allowGeometry;
    sprite->SetPage(c.usablePage ? 0 : 1);
    if (c.begin) sprite->BeginBatch(0);
    sprite->PaintModule(c.module, 0, 0, 0);
    EXPECT_EQ(Sprite::GetBatchQuadCount(), 0u);
    // Called in every case, even when no batch was begun, and must then do nothing.
    sprite->Flush();
    EXPECT_TRUE(driver.jobs.empty());
  }
  driver.allowGeometry = true;
  sprite->SetPage(0);
  // After a flush the batch is over until the next begin.
  sprite->BeginBatch(0);
  sprite->PaintModule(0, 0, 0, 0);
  sprite->Flush();
  // The flush gave up the batch's geometry, so this paint has nowhere to go and is dropped without
  // being counted.
  sprite->PaintModule(0, 0, 0, 0);
  EXPECT_EQ(Sprite::GetBatchQuadCount(), 0u);
}

TEST_F(SpriteBatchTest, ClearingTheGeometryCacheMakesNewGeometries) {
  sprite->BeginBatch(0);
  sprite->Flush();
  // Counted after the first batch is over, so the one extra geometry below can only come from the
  // begin that follows the clearing.
  const size_t made = driver.made.size();
  SpriteMgr::ClearGeometryCache();
  sprite->BeginBatch(0);
  EXPECT_EQ(driver.made.size(), made + 1);
  sprite->Flush();
}

// The page's cells as text, with the type bytes and binary counts left in.
std::string PageText(const StatPage& page) {
  // Built from pointer and length, because the data holds binary zeros that would end a plain C
  // string early.
  return std::string(reinterpret_cast<const char*>(page.GetData().GetData()), page.GetData().GetSize());
}

TEST_F(SpriteBatchTest, StatisticsPageListsCountersAndSpritesInNameOrder) {
  auto source = stream::CreateStreamFactory(String(m_folder.c_str()), String("*"));
  SpriteMgr sprites;
  sprites.SetSource(source);
  ASSERT_NE(sprites.GetSprite(String("s")), nullptr);
  // A sprite that cannot be loaded gives null, but the name asked for still gets a row in the
  // statistics checked below.
  EXPECT_EQ(sprites.GetSprite(String("absent")), nullptr);
  EXPECT_STREQ(sprites.GetStatPage().GetName().c_str(), "SpriteMgr");
  ASSERT_EQ(sprites.GetStatPage().GetColumns().size(), 5u);
  EXPECT_EQ(sprites.GetStatPage().GetColumns()[0].type, kStatString);
  EXPECT_EQ(sprites.GetStatPage().GetColumns()[4].type, kStatUInt);

  sprites.UpdateStats();
  // Without a subscriber UpdateStats leaves the page empty, so the same call has to be repeated
  // after subscribing.
  EXPECT_EQ(sprites.GetStatPage().GetData().GetSize(), 0u) << "nothing while not subscribed";

  // The count is static and shared with the other tests, so it is set to zero before the one frame
  // to be counted.
  SpriteMgr::ResetPainterDispatches();
  video::Painter painter(5000, 4, 4);
  sprite->DrawFrame(painter, 0, SpriteTransform());
  EXPECT_EQ(SpriteMgr::GetPainterDispatches(), 2u) << "two drawable modules in frame 0";

  sprites.GetStatPage().SetSubscribed(true);
  sprites.UpdateStats();
  const std::string text = PageText(sprites.GetStatPage());
  for (const char* cell : {"Sprite Dips ", "PainterDisp", "Sprites", "absent", "s"}) {
    EXPECT_NE(text.find(cell), std::string::npos) << cell;
  }
  EXPECT_LT(text.find("absent"), text.rfind('s')) << "rows in name order";
  SpriteMgr::ResetPainterDispatches();
  EXPECT_EQ(SpriteMgr::GetPainterDispatches(), 0u);
}

}  // namespace
}  // namespace kovo
