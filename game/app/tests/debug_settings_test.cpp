/*
 * Exercises the debug menu's settings, which are shared static state: start values, toggling by
 * name, applying through hooks, and saving to and loading from a record file. The fixture resets
 * that state around each of its tests and puts recording hooks in place of the game, so a toggle
 * can be followed from the menu name to the hook call. The remaining tests cover the collision
 * line drawer, its colour and visibility rules and its attachment to the physics world, and text
 * measuring.
 */
#include "game/app/debug_settings.h"

#include <gtest/gtest.h>

#include <string>

#include <btBulletDynamicsCommon.h>

#include "engine/ext/physics_world.h"
#include "engine/scene/camera.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/app/local_store.h"
#include "libs/orlet/tests/temp_folder.h"

namespace {

using orlet::RecordDB;
using Value = RecordDB::Value;

class RecordingHooks : public DebugSettingsHooks {
 public:
  bool IsTextureStreamingEnabled() override { return textureStreaming; }
  void SetTextureStreamingEnabled(bool enabled) override { textureStreaming = enabled; }
  void ApplyLevelSettings(bool occlusion, bool collisions) override {
    // Plain copies of the arguments, so a test sees exactly what the settings passed on, after any
    // gating by the master switch.
    occlusionCulling = occlusion;
    drawCollisions = collisions;
    ++applied;
  }
  void ApplyPlayerInput(bool autoAccelerate) override { this->autoAccelerate = autoAccelerate; }

  bool textureStreaming = true;
  bool occlusionCulling = false;
  bool drawCollisions = false;
  bool autoAccelerate = false;
  // Counts ApplyLevelSettings calls only; the toggle table uses it to prove that a toggle ran the
  // apply step.
  int applied = 0;
};

class DebugSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugSettings::Reset();
    DebugSettings::SetHooks(&hooks_);
    store_.SetFolder(kovo::String(folder_.Path().c_str()));
  }
  void TearDown() override {
    // The settings hold a bare pointer to hooks_, which dies with the fixture, so it is taken away
    // before the next test.
    DebugSettings::SetHooks(nullptr);
    DebugSettings::Reset();
  }

  // Declared before store_, so it is built first and destroyed last.
  TempFolder folder_;
  LocalStore store_;
  RecordingHooks hooks_;
};

TEST_F(DebugSettingsTest, StartValuesAndMenu) {
  const DebugFlags& flags = *DebugSettings::GetFlags();
  EXPECT_TRUE(flags[kDebugShowFps]);
  EXPECT_TRUE(flags[kDebugShowOnlyFps]);
  EXPECT_TRUE(flags[kDebugAutoAccelerate]);
  EXPECT_FALSE(flags[kDebugRenderAiRaycasts]);
  EXPECT_FALSE(DebugSettings::IsEnabled());
  EXPECT_TRUE(DebugSettings::GetNitroDriftExit());

  std::vector<kovo::String> names;
  DebugSettings::GetItemNames(names);
  ASSERT_EQ(names.size(), 72u);
  EXPECT_STREQ(names.front().c_str(), "Auto accelerate");
  EXPECT_STREQ(names.back().c_str(), "Use Test Level Design");
}

TEST_F(DebugSettingsTest, FpsItemsMoveTogether) {
  // The reference is used again after Reset below, so Reset must restore the flags in place and
  // not replace the object.
  DebugFlags& flags = *DebugSettings::GetFlags();
  DebugSettings::ToggleItem("Show FPS");
  EXPECT_FALSE(flags[kDebugShowFps]);
  EXPECT_FALSE(flags[kDebugShowOnlyFps]);

  DebugSettings::Reset();
  DebugSettings::ToggleItem("Show only FPS");
  // The link runs one way: switching off "Show FPS" takes "Show only FPS" with it, but switching
  // off the latter leaves the counter on.
  EXPECT_FALSE(flags[kDebugShowOnlyFps]);
  EXPECT_TRUE(flags[kDebugShowFps]);
}

TEST_F(DebugSettingsTest, ToggleByNameTable) {
  struct Case {
    const char* why;
    const char* name;
    bool before;
    bool after;
  };
  const Case cases[] = {
      {"a record flag", "Infinite Nitro", false, true},
      {"letter case does not matter", "race MANAGER", false, true},
      {"menu spelling differs in case from the record", "Track3D", false, true},
      {"outside the record: the car code's flag", "Nitro drift exit", true, false},
      {"outside the record: through the hooks", "Enable Texture streaming", true, false},
      {"no storage: stays false", "RacerList", false, false},
      {"unknown", "No Such Item", false, false},
  };
  // Rows share one state with no reset between them, so each must name an item that no earlier row
  // has changed.
  for (const Case& c : cases) {
    EXPECT_EQ(DebugSettings::GetItem(c.name), c.before) << c.why;
    const int appliedBefore = hooks_.applied;
    DebugSettings::ToggleItem(c.name);
    EXPECT_EQ(DebugSettings::GetItem(c.name), c.after) << c.why;
    // This holds for the unknown name and the item without storage too.
    EXPECT_EQ(hooks_.applied, appliedBefore + 1) << c.why << ": every toggle applies";
  }
  EXPECT_FALSE(DebugSettings::GetItem(kovo::String()));
}

TEST_F(DebugSettingsTest, ApplyGatesCollisionsByTheMasterSwitch) {
  DebugSettings::ToggleItem("Show Collisions");
  // The toggle has already applied the settings, so the hook received the flag combined with the
  // master switch, which starts off. Occlusion culling and auto accelerate arrive as true
  // regardless of that switch.
  EXPECT_FALSE(hooks_.drawCollisions) << "the master switch is off";
  EXPECT_TRUE(hooks_.occlusionCulling);
  EXPECT_TRUE(hooks_.autoAccelerate);
  DebugSettings::SetEnabled(true);
  DebugSettings::Apply();
  EXPECT_TRUE(hooks_.drawCollisions);
  DebugSettings::ToggleItem("Auto accelerate");
  EXPECT_FALSE(hooks_.autoAccelerate);
}

TEST_F(DebugSettingsTest, SaveWritesEveryStoredItemAndLoadRestoresThem) {
  DebugSettings::ToggleItem("Infinite Nitro");
  DebugSettings::ToggleItem("Nitro drift exit");
  DebugSettings::SetEnabled(true);
  ASSERT_TRUE(DebugSettings::Save());

  // Reads the file through a separate record, so the check rests on what reached the disk and not
  // on the settings in memory.
  RecordDB file(kovo::String("debugSettings"));
  file.SetBasePath(kovo::String(folder_.Path().c_str()));
  ASSERT_TRUE(file.LoadFile());
  std::vector<kovo::String> names;
  DebugSettings::GetItemNames(names);
  int stored = 0;
  for (const kovo::String& name : names) {
    // A menu entry of one blank is a separator and has no value to store.
    if (name == " ") continue;
    const std::string key = std::string("Debug: ") + name.c_str();
    EXPECT_EQ(file.Get(kovo::String(key.c_str())).type, RecordDB::kTypeBool) << key;
    ++stored;
  }
  EXPECT_EQ(stored, 56) << "72 entries less 16 separators";
  // The key has two blanks: one ends the "Debug: " prefix and the other is the separator's own
  // name.
  EXPECT_FALSE(file.Has("Debug:  ")) << "separators are never written";
  // The master switch is stored beside the items under the same prefix, though it is read through
  // IsEnabled.
  EXPECT_TRUE(file.Get("Debug: Enabled").GetBool());

  // Back to the start values first, so the changed values seen below can only come from the file.
  DebugSettings::Reset();
  ASSERT_TRUE(DebugSettings::Load());
  EXPECT_TRUE(DebugSettings::GetItem("Infinite Nitro"));
  EXPECT_FALSE(DebugSettings::GetNitroDriftExit());
  EXPECT_TRUE(DebugSettings::IsEnabled());
  EXPECT_TRUE(DebugSettings::GetItem("Show FPS"));
}

TEST_F(DebugSettingsTest, LoadChangesOnlyStoredItems) {
  RecordDB& section = store_.GetDebugSettings();
  section.Set("Debug: Infinite Nitro", Value::MakeBool(true));
  // RacerList has no storage behind it, so even a stored true must leave it reading false.
  section.Set("Debug: RacerList", Value::MakeBool(true));
  // Zero would read as false if it were converted; Countdown starts true, so the check below shows
  // that the type is tested first.
  section.Set("Debug: Countdown", Value::MakeInt(0));  // not a bool: the current value stands
  ASSERT_TRUE(store_.SaveDebugSettings());

  DebugSettings::Reset();
  ASSERT_TRUE(DebugSettings::Load());
  EXPECT_TRUE(DebugSettings::GetItem("Infinite Nitro"));
  EXPECT_FALSE(DebugSettings::GetItem("RacerList"));
  EXPECT_TRUE(DebugSettings::GetItem("Countdown"));
  // The section written above has no "Debug: Enabled" key, so the switch keeps its start value.
  EXPECT_FALSE(DebugSettings::IsEnabled());
}

TEST_F(DebugSettingsTest, MissingSectionKeepsStartValues) {
  // Nothing has been saved in this test's folder, so Load reports failure and leaves the values
  // alone.
  EXPECT_FALSE(DebugSettings::Load());
  EXPECT_TRUE(DebugSettings::GetItem("Show FPS"));
  EXPECT_FALSE(DebugSettings::GetItem("Infinite Nitro"));
}

TEST(CollisionDebugDrawTest, ColourAndVisibility) {
  using kovo::physics::CollisionLineColor;
  using kovo::physics::IsCollisionLineVisible;
  using kovo::math::Vec3;
  // Alpha is the top byte and always full here, then red, green and blue. 0.5 * 255 = 127.5 is cut
  // to 127, which is 0x7F.
  EXPECT_EQ(CollisionLineColor({1.0f, 0.5f, 0.0f}), 0xFFFF7F00u);
  EXPECT_EQ(CollisionLineColor({2.0f, -1.0f, 1.0f}), 0xFFFF00FFu) << "components are clamped";
  const Vec3 camera{0, 0, 0};
  const Vec3 forward{0, -1, 0};
  EXPECT_TRUE(IsCollisionLineVisible(camera, forward, {0, -50, 0}));
  EXPECT_FALSE(IsCollisionLineVisible(camera, forward, {0, 50, 0})) << "behind";
  // This point is ahead like the first one, so only its distance rules it out; the limit lies
  // between 50 and 100.5.
  EXPECT_FALSE(IsCollisionLineVisible(camera, forward, {0, -100.5f, 0})) << "too far";
  // At a right angle to the view direction the point has no forward distance at all.
  EXPECT_FALSE(IsCollisionLineVisible(camera, forward, {50, 0, 0})) << "beside";
}

TEST(CollisionDebugDrawTest, DrawerIsAttachedWhileShownAndDeletedWhenHidden) {
  kovo::video::testing::RecordingDriver driver;
  kovo::video::Painter painter(5000, 4, 4);
  kovo::scene::Camera camera;
  kovo::physics::PhysicsWorld world;
  std::unique_ptr<kovo::physics::PhysicsDebugLineView> drawer;

  ApplyCollisionDrawer(&world, &painter, &camera, true, &drawer);
  ASSERT_NE(drawer, nullptr);
  EXPECT_TRUE(world.HasDebugSink());
  const auto* first = drawer.get();
  ApplyCollisionDrawer(&world, &painter, &camera, true, &drawer);
  EXPECT_EQ(drawer.get(), first) << "switching on twice keeps one drawer";

  // The drawer reaches the painter through the world's debug view.
  world.GetBulletWorld()->getDebugDrawer()->drawLine({0, -10, 0}, {1, -10, 0}, {1, 1, 1});
  // Exactly one line record proves that Bullet's call passed through the world and the drawer to
  // the painter, and was written once.
  EXPECT_EQ(painter.GetCommandLength(), kovo::video::Painter::kLineRecordBytes);

  ApplyCollisionDrawer(&world, &painter, &camera, false, &drawer);
  EXPECT_EQ(drawer, nullptr);
  EXPECT_FALSE(world.HasDebugSink());
  // Bullet's own pointer must be cleared as well, or the world would keep calling a deleted
  // drawer.
  EXPECT_EQ(world.GetBulletWorld()->getDebugDrawer(), nullptr);

  ApplyCollisionDrawer(&world, &painter, &camera, true, &drawer);
  ApplyCollisionDrawer(nullptr, &painter, &camera, true, &drawer);
  EXPECT_EQ(drawer, nullptr) << "without a level the drawer is deleted";
  // The call with a null world had no world to detach the drawer from, so the test clears the sink
  // itself before the world is destroyed.
  world.SetDebugSink(nullptr);
}

TEST(DebugTextTest, MeasuresNothing) {
  // Starting from 5 shows that Measure writes zeros and does not merely leave its outputs
  // untouched.
  uint32_t width = 5;
  uint32_t height = 5;
  DebugText::Measure("text", &width, &height);
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(height, 0u);
}

}  // namespace
