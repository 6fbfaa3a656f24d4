/*
 * Checks how SpriteMgr finds, caches and retries sprites and how Sprite computes placements,
 * corners, clips and blend factors, all without a video driver. The tests on files share a fixture
 * with a temporary folder: Write puts sprite files there, and Source opens the folder as a stream
 * factory for the manager or for Sprite::Create. The arithmetic tests call static functions with
 * fixed inputs and need no files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/painter.h"

namespace {

namespace fs = std::filesystem;
using kovo::Sprite;
using kovo::SpriteMgr;
using kovo::SpriteRect;
using kovo::SpriteTransform;
using kovo::String;

class SpriteFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sprite_mgr_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    kovo::stream::StreamMgr::DestroyInstance();
    fs::remove_all(m_folder);
  }
  // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes it, so
  // the file is complete before a source reads it.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_folder / name, std::ios::binary) << bytes;
  }
  std::shared_ptr<kovo::stream::IStreamFactory> Source() {
    return kovo::stream::CreateStreamFactory(String(m_folder.c_str()), String("*"));
  }
  fs::path m_folder;
};

TEST_F(SpriteFolderTest, PrefixFirstThenPlainNameAndRetry) {
  auto sample = kovo::testing::SampleSprite();
  Write("flare.bsprite", kovo::testing::WriteSpriteFile(sample));
  // The extra module tells the two files apart: 4 modules mean hd_flare was loaded, 3 mean flare.
  sample.modules.push_back({0, 0, 0, 1, 1, "extra"});
  Write("hd_flare.bsprite", kovo::testing::WriteSpriteFile(sample));

  SpriteMgr sprites;
  EXPECT_EQ(SpriteMgr::GetInstance(), &sprites);
  EXPECT_EQ(sprites.GetSprite(String("flare")), nullptr);  // no source yet
  EXPECT_EQ(sprites.GetCachedCount(), 0u);

  sprites.SetSource(Source());
  sprites.SetPrefix(String("hd_"));
  Sprite* flare = sprites.GetSprite(String("flare"));
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->GetModules().size(), 4u);  // the prefixed file
  EXPECT_EQ(flare->GetPageCount(), 0u);       // no driver, no page
  EXPECT_EQ(sprites.GetSprite(String("FLARE")), flare);

  EXPECT_EQ(sprites.GetSprite(String("glow")), nullptr);
  // Two entries: flare, and the one left by glow. The earlier request without a source left none,
  // so the count was still 0 there.
  EXPECT_EQ(sprites.GetCachedCount(), 2u);  // the failure is cached empty
  Write("glow.bsprite", kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite()));
  sprites.SetSource(Source());
  Sprite* glow = sprites.GetSprite(String("glow"));
  ASSERT_NE(glow, nullptr);  // retried
  EXPECT_EQ(glow->GetModules().size(), 3u);

  Write("broken.bsprite", "");
  sprites.SetSource(Source());
  EXPECT_EQ(sprites.GetSprite(String("broken")), nullptr);
}

TEST(SpriteTest, TransformsComposeFirstThenSecond) {
  SpriteTransform scale;
  scale.m[0] = 2;
  scale.m[4] = 2;
  SpriteTransform move;
  move.m[6] = 10;
  move.m[7] = 20;
  // The first argument is applied first: (1, 1) is scaled to (2, 2) and then moved to (12, 22).
  // The other order moves it to (11, 21) and scales that to (22, 42).
  const SpriteTransform scaleThenMove = SpriteTransform::Multiply(scale, move);
  EXPECT_FLOAT_EQ(scaleThenMove.MapX(1, 1), 12);
  EXPECT_FLOAT_EQ(scaleThenMove.MapY(1, 1), 22);
  const SpriteTransform moveThenScale = SpriteTransform::Multiply(move, scale);
  EXPECT_FLOAT_EQ(moveThenScale.MapX(1, 1), 22);
  EXPECT_FLOAT_EQ(moveThenScale.MapY(1, 1), 42);
}

TEST(SpriteTest, IntersectRect) {
  struct Case {
    SpriteRect a, b, expected;
    const char* why;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, "overlap"},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, "inside"},
      {{0, 0, 10, 10}, {20, 30, 40, 50}, {20, 30, 20, 30}, "apart: zero size"},
  };
  for (const Case& c : cases) {
    // The result takes the larger minimum and the smaller maximum, and a maximum below its minimum
    // is raised to it: for the rectangles that lie apart, x would run from 20 to 10 and becomes 20
    // to 20.
    const SpriteRect r = Sprite::IntersectRect(c.a, c.b);
    EXPECT_FLOAT_EQ(r.minX, c.expected.minX) << c.why;
    EXPECT_FLOAT_EQ(r.minY, c.expected.minY) << c.why;
    EXPECT_FLOAT_EQ(r.maxX, c.expected.maxX) << c.why;
    EXPECT_FLOAT_EQ(r.maxY, c.expected.maxY) << c.why;
  }
}

TEST(SpriteTest, QuadCornersByFlags) {
  // x 100, y 200, W 10, H 4: TL, TR, BL, BR.
  struct Case {
    uint8_t flags;
    float x[4], y[4];
  };
  // Flag 4 lays the 10 x 4 quad out as 4 x 10, with its top-left corner at the top right (104,
  // 200). The mirrors act after the turn, along the screen's axes: compared with flag 4, flag 5
  // swaps 100 and 104 in x, and flag 6 swaps 200 and 210 in y.
  const Case cases[] = {
      {0, {100, 110, 100, 110}, {200, 200, 204, 204}},
      {1, {110, 100, 110, 100}, {200, 200, 204, 204}},
      {2, {100, 110, 100, 110}, {204, 204, 200, 200}},
      {3, {110, 100, 110, 100}, {204, 204, 200, 200}},
      {4, {104, 104, 100, 100}, {200, 210, 200, 210}},
      {5, {100, 100, 104, 104}, {200, 210, 200, 210}},
      {6, {104, 104, 100, 100}, {210, 200, 210, 200}},
      {7, {100, 100, 104, 104}, {210, 200, 210, 200}},
  };
  for (const Case& c : cases) {
    const Sprite::Corners corners = Sprite::QuadCorners(100, 200, 10, 4, c.flags);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(corners.x[i], c.x[i]) << int(c.flags) << " corner " << i;
      EXPECT_FLOAT_EQ(corners.y[i], c.y[i]) << int(c.flags) << " corner " << i;
    }
  }
}

TEST(SpriteTest, BlendModes) {
  struct Case {
    int32_t mode;
    uint8_t source, destination;
  };
  const Case cases[] = {{0, 6, 7}, {1, 6, 1}, {2, 6, 1}, {3, 0, 2}, {4, 1, 1}, {5, 2, 3}, {6, 6, 7}, {-1, 6, 7}};
  // Colour and alpha share one pair of factors in each mode tested. Modes 6 and -1 get the same
  // pair as mode 0.
  for (const Case& c : cases) {
    const kovo::video::BlendFunc func = Sprite::BlendForMode(c.mode);
    EXPECT_EQ(func.srcColor, c.source) << c.mode;
    EXPECT_EQ(func.srcAlpha, c.source) << c.mode;
    EXPECT_EQ(func.dstColor, c.destination) << c.mode;
    EXPECT_EQ(func.dstAlpha, c.destination) << c.mode;
    EXPECT_EQ(func.eq, 0) << c.mode;
  }
}

class LoadedSpriteTest : public SpriteFolderTest {};

TEST_F(LoadedSpriteTest, NestedFramesAndGuards) {
  Write("s.bsprite", kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite()));
  auto source = Source();
  std::unique_ptr<Sprite> sprite = Sprite::Create(*source, String("s"));
  ASSERT_NE(sprite, nullptr);
  SpriteTransform shift;
  shift.m[6] = 100;
  // Frame 1 nests frame 0 at (1, 1): both of its modules, offset by 1 and then 100.
  std::vector<std::pair<float, float>> origins;
  EXPECT_TRUE(sprite->ForEachModule(1, shift, [&](const kovo::SpriteData::Module&, const SpriteTransform& t) {
    origins.emplace_back(t.MapX(0, 0), t.MapY(0, 0));
  }));
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_NEAR(origins[0].first, 101, 1e-4);
  EXPECT_NEAR(origins[0].second, 1, 1e-4);
  // The second module is turned: its corner lies at (24, 2) in frame 0, and (1, 1) for the nesting
  // plus 100 in x for the shift gives (125, 3).
  EXPECT_NEAR(origins[1].first, 125, 1e-4);
  EXPECT_NEAR(origins[1].second, 3, 1e-4);
  const auto ignore = [](const kovo::SpriteData::Module&, const SpriteTransform&) {};
  EXPECT_FALSE(sprite->ForEachModule(2, shift, ignore));
  EXPECT_FALSE(sprite->ForEachModule(-1, shift, ignore));

  // No page (no driver at load): nothing is drawn.
  kovo::video::Painter painter(5000, 100, 100);
  sprite->DrawFrame(painter, 0, shift);
  EXPECT_EQ(painter.GetCommandLength(), 0u);
  sprite->AddPage(nullptr);
  sprite->DrawFrame(painter, 0, shift);
  EXPECT_EQ(painter.GetCommandLength(), 0u);
}

}  // namespace
