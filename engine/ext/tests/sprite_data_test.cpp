/*
 * Feeds sprite files built in memory to SpriteData::Load and checks both what a good file yields
 * and that a damaged one is refused. A test takes a SpriteFileSpec, often SampleSprite(), may edit
 * it, turns it into bytes with WriteSpriteFile and passes them to LoadBytes. The expected numbers
 * and the edits that make a file bad both rest on the sample's contents, so a change to the sample
 * means new numbers here.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ext/sprite_data.h"
#include "data/writers/sprite_writer.h"
#include "engine/stream/memory_stream.h"

namespace {

using kovo::SpriteData;
using kovo::String;
using kovo::testing::SampleSprite;
using kovo::testing::SpriteFileSpec;
using kovo::testing::WriteSpriteFile;

// The bytes are taken by value and freed when this returns, so the tests read a SpriteData whose
// input buffer is gone. Load's result is held until the stream is closed, which happens after a
// refused file too.
bool LoadBytes(SpriteData& data, std::string bytes) {
  kovo::stream::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Open();
  const bool loaded = data.Load(stream, "test");
  stream.Close();
  return loaded;
}

TEST(SpriteDataTest, LoadsEverySection) {
  SpriteData data;
  ASSERT_TRUE(LoadBytes(data, WriteSpriteFile(SampleSprite())));
  ASSERT_EQ(data.GetModules().size(), 3u);
  EXPECT_EQ(data.GetModules()[1].width, 4);
  EXPECT_EQ(data.GetModules()[1].height, 8);
  EXPECT_EQ(data.GetModules()[2].x, 1);
  EXPECT_EQ(data.GetModules()[2].y, 2);
  EXPECT_EQ(data.GetModules()[2].width, 0);  // a module without size
  EXPECT_EQ(data.GetModules()[2].height, 0);
  EXPECT_EQ(data.GetFrameModules().size(), 3u);
  ASSERT_EQ(data.GetFrames().size(), 2u);
  EXPECT_EQ(data.GetFrames()[0].rectangleCount, 1);
  // A frame's first rectangle is the sum of the counts of the frames before it: frame 0 has one
  // rectangle, so frame 1 starts at 1 although it has none itself.
  EXPECT_EQ(data.GetFrames()[1].firstRectangle, 1);
  EXPECT_EQ(data.GetRectangles().size(), 1u);
  ASSERT_EQ(data.GetAnimations().size(), 1u);
  EXPECT_EQ(data.GetAnimations()[0].length, 10u);
  EXPECT_FLOAT_EQ(data.GetAnimFrames()[2].a, 1.5f);
  EXPECT_FLOAT_EQ(data.GetAnimFrames()[2].b, -2.0f);
  EXPECT_FLOAT_EQ(data.GetAnimFrames()[1].placement.m[6], 5.0f);
  ASSERT_EQ(data.GetImageNames().size(), 1u);
  EXPECT_STREQ(data.GetImageNames()[0].c_str(), "page");
  EXPECT_EQ(data.FindModule(String("GREEN")), 1);
  EXPECT_EQ(data.FindFrame(String("whole")), 1);
  EXPECT_EQ(data.FindAnimation(String("spin")), 0);
  EXPECT_EQ(data.FindAnimation(String("body")), -1);
}

TEST(SpriteDataTest, Placements) {
  SpriteData data;
  ASSERT_TRUE(LoadBytes(data, WriteSpriteFile(SampleSprite())));
  struct Case {
    size_t record;
    float px, py, x, y;
    const char* why;
  };
  // Module 1 is 4 x 8, placed at x 10 with a quarter turn: turned about its centre, x grown by 8.
  const Case cases[] = {
      {0, 0, 0, 0, 0, "unturned top-left stays"},
      {0, 8, 4, 8, 4, "unturned corner"},
      {1, 0, 0, 24, 2, "quarter turn of the top-left"},
      {1, 4, 0, 24, 6, "quarter turn of the top-right"},
      {1, 0, 8, 16, 2, "quarter turn of the bottom-left"},
      {2, 0, 0, 1, 1, "nested frame offset"},
  };
  // Record 1 shows the turn: its corners land on x 16 to 24 and y 2 to 6, so the module of 4 x 8
  // covers 8 x 4, and its own top-left corner comes out at the top right (24, 2).
  for (const Case& c : cases) {
    const kovo::SpritePlacement& placement = data.GetFrameModules()[c.record].placement;
    EXPECT_NEAR(placement.MapX(c.px, c.py), c.x, 1e-4) << c.why;
    EXPECT_NEAR(placement.MapY(c.px, c.py), c.y, 1e-4) << c.why;
  }
  // The record keeps the x of the file.
  EXPECT_FLOAT_EQ(data.GetFrameModules()[1].x, 10.0f);
}

TEST(SpriteDataTest, MirrorsKeepTheModuleInPlace) {
  for (uint8_t flags : {SpriteData::kMirrorX, SpriteData::kMirrorY, uint8_t(SpriteData::kMirrorX | SpriteData::kMirrorY)}) {
    SpriteFileSpec spec;
    spec.modules = {{0, 0, 0, 8, 4, ""}};
    spec.frameModules = {{0, 3, 5, flags}};
    spec.frames = {{1, 0, 0, ""}};
    SpriteData data;
    ASSERT_TRUE(LoadBytes(data, WriteSpriteFile(spec)));
    const kovo::SpritePlacement& p = data.GetFrameModules()[0].placement;
    const bool mirrorX = (flags & SpriteData::kMirrorX) != 0, mirrorY = (flags & SpriteData::kMirrorY) != 0;
    // The module of 8 x 4 placed at (3, 5) covers x 3 to 11 and y 5 to 9. A mirror only swaps the
    // ends: under kMirrorX the local x 0 goes to 11 and 8 goes to 3.
    EXPECT_NEAR(p.MapX(0, 0), mirrorX ? 11 : 3, 1e-4) << int(flags);
    EXPECT_NEAR(p.MapY(0, 0), mirrorY ? 9 : 5, 1e-4) << int(flags);
    EXPECT_NEAR(p.MapX(8, 4), mirrorX ? 3 : 11, 1e-4) << int(flags);
    EXPECT_NEAR(p.MapY(8, 4), mirrorY ? 5 : 9, 1e-4) << int(flags);
  }
}

TEST(SpriteDataTest, Flags2OnlyWithItsBit) {
  SpriteFileSpec spec;
  spec.flags1 = 0;
  spec.modules = {{0, 0, 0, 2, 2, ""}};
  std::string bytes = WriteSpriteFile(spec);
  SpriteData data;
  ASSERT_TRUE(LoadBytes(data, bytes));
  EXPECT_EQ(data.GetModules().size(), 1u);
  ASSERT_EQ(data.GetImageNames().size(), 1u);
  EXPECT_TRUE(data.GetImageNames()[0].IsEmpty());
}

TEST(SpriteDataTest, NamesThatOccurTwiceAreDropped) {
  SpriteFileSpec spec = SampleSprite();
  spec.frames[1].name = "BODY";
  spec.frames.push_back({1, 0, 0, "body"});
  spec.frames.push_back({1, 0, 0, "tail"});
  SpriteData data;
  ASSERT_TRUE(LoadBytes(data, WriteSpriteFile(spec)));
  // BODY and body count as the same name, so the search gives -1 instead of picking one of the
  // frames. The frames themselves stay: tail is still found at its position 3.
  EXPECT_EQ(data.FindFrame(String("body")), -1);
  EXPECT_EQ(data.FindFrame(String("tail")), 3);
}

TEST(SpriteDataTest, RejectsBadFiles) {
  struct Case {
    void (*edit)(SpriteFileSpec&);
    const char* why;
  };
  // The sample has 3 modules, 2 frames and 1 rectangle, so module index 3 and frame index 2 are
  // the first invalid ones. Frame 0 already uses the only rectangle; a count of 1 in frame 1
  // brings the sum to 2.
  const Case cases[] = {
      {[](SpriteFileSpec& s) { s.frameModules[0].index = 3; }, "module index past the modules"},
      {[](SpriteFileSpec& s) { s.frameModules[0].index = -1; }, "negative module index"},
      {[](SpriteFileSpec& s) { s.frameModules[2].index = 2; }, "nested frame index past the frames"},
      {[](SpriteFileSpec& s) { s.frames[1].firstModule = 3; }, "first frame module past the end"},
      {[](SpriteFileSpec& s) { s.frames[0].moduleCount = 4; }, "frame module count past the end"},
      {[](SpriteFileSpec& s) { s.animFrames[0].frame = 2; }, "animation frame names a missing frame"},
      {[](SpriteFileSpec& s) { s.animations[0].firstFrame = 1; }, "animation frames past the end"},
      {[](SpriteFileSpec& s) { s.frames[1].rectangleCount = 1; }, "rectangle sum past the rectangles"},
      {[](SpriteFileSpec& s) { s.frameModules[2].index = 1; }, "a frame that nests itself"},
      {[](SpriteFileSpec& s) {
         // Record 2 makes frame 1 nest frame 0. Turning record 0, which belongs to frame 0, into a
         // nested frame 1 closes the loop 0, 1, 0.
         s.frameModules[0] = {1, 0, 0, SpriteData::kNestedFrame};
       },
       "two frames that nest each other"},
  };
  for (const Case& c : cases) {
    SpriteFileSpec spec = SampleSprite();
    c.edit(spec);
    SpriteData data;
    EXPECT_FALSE(LoadBytes(data, WriteSpriteFile(spec))) << c.why;
    EXPECT_TRUE(data.GetModules().empty()) << c.why;
  }
}

TEST(SpriteDataTest, NestedFramesWithoutCycleLoad) {
  SpriteFileSpec spec = SampleSprite();
  spec.frames.push_back({1, 2, 0, "again"});  // a second frame nesting frame 0: a diamond, no cycle
  SpriteData data;
  EXPECT_TRUE(LoadBytes(data, WriteSpriteFile(spec)));
}

TEST(SpriteDataTest, EveryCutCopyFails) {
  const std::string whole = WriteSpriteFile(SampleSprite());
  // The lengths run from 0 to one byte short of the whole file, so even a missing last byte has to
  // be noticed.
  for (size_t length = 0; length < whole.size(); ++length) {
    SpriteData data;
    EXPECT_FALSE(LoadBytes(data, whole.substr(0, length))) << length;
  }
  std::string wrongMagic = whole;
  wrongMagic[0] = 0x00;
  SpriteData data;
  EXPECT_FALSE(LoadBytes(data, wrongMagic));
}

}  // namespace
