/*
 * Checks model instances from playback arithmetic up to finished poses. Small model and animation
 * descriptions are turned into bases and animations, an instance is created, and its state is read
 * after each step. Update advances the players and the root motion, OnFrame writes sampled poses
 * to the nodes, and PrepareRender picks the detail level. The level tests replace the global
 * screen source and need a scene with a camera; the animation tests use times in milliseconds
 * against key times in ticks.
 */
#include "engine/scene/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/scene/scene_mgr.h"
#include "engine/scene/tests/scene_fixtures.h"

namespace kovo::scene {
namespace {

using anim::test::AnimDesc;
using math::Vec3;
using test::LoadAnimation;
using test::LoadBase;
using test::MeshDesc;
using test::ModelDesc;
using test::PositionTrack;

// Ticks are 8 ms.
constexpr uint16_t kTicksPerSecond = 125;

// The height of 480 is repeated in LevelSelectionTest::SetSize; changing one without the other
// would shift every projected size.
ScreenInfo FixedScreen() { return ScreenInfo{640, 480, 0, true}; }

// A root node with a mesh of the given level codes in slot 0, and an "arm" child.
ModelDesc LevelModel(std::vector<uint8_t> codes, uint8_t levelCount) {
  ModelDesc desc;
  desc.nodes.resize(2);
  desc.nodes[0].name = "root";
  desc.nodes[1].name = "arm";
  desc.nodes[1].parent = 0;
  // Given separately from the codes, so that a case can claim fewer or far more levels than it has
  // meshes, such as 255 levels with one mesh.
  desc.levelCount = levelCount;
  desc.slots.resize(1);
  for (uint8_t code : codes) {
    MeshDesc mesh;
    mesh.levelCode = code;
    mesh.subMeshes.resize(1);
    desc.slots[0].meshes.push_back(mesh);
  }
  return desc;
}

TEST(AnimationPlayerTest, AdvanceTable) {
  struct Case {
    const char* why;
    // Frames are milliseconds and speed is 16.16 fixed point: 0x10000 is normal speed and 0x8000
    // is half.
    int32_t start, end, frame, speed;
    uint8_t loop;
    int32_t elapsed;
    // The loop count rises by one for each Advance that passes the end, however many lengths it
    // covers: 40500 ms over a 1000 ms range gives 1, not 40. The fraction is the low 16 bits of
    // the position.
    int32_t frameAfter, loopsAfter, fractionAfter;
    uint8_t playingAfter;
  } cases[] = {
      {"loops past its end", 0, 1000, 990, 0x10000, 1, 20, 10, 1, 0, 1},
      {"stops at its end", 0, 1000, 990, 0x10000, 0, 20, 1000, 0, 0, 0},
      {"never rests on the end frame", 0, 1000, 990, 0x10000, 1, 10, 0, 1, 0, 1},
      {"half speed keeps the fraction", 0, 1000, 100, 0x8000, 1, 1, 100, 0, 0x8000, 1},
      {"half speed, two milliseconds", 0, 1000, 100, 0x8000, 1, 2, 101, 0, 0, 1},
      {"empty range stays on the start", 5, 5, 5, 0x10000, 1, 30, 5, 1, 0, 1},
      {"a 40.5 s frame does not overflow", 0, 1000, 0, 0x10000, 1, 40500, 500, 1, 0, 1},
      {"a 40.5 s frame without loop", 0, 1000, 0, 0x10000, 0, 40500, 1000, 0, 0, 0},
  };
  // Looping wraps: 990 + 20 = 1010 becomes 10. Landing exactly on 1000 becomes 0, while without a
  // loop the frame stops at 1000 and playing drops to 0. At half speed, 1 ms leaves a fraction of
  // 0x8000 and 2 ms makes one whole frame. The long step needs more than 32 bits, since 40500 x
  // 0x10000 is about 2.65 billion.
  for (const Case& c : cases) {
    // Advance works from the player's own fields, so no animation is needed. Loop count, fraction
    // and playing are not set here; the table relies on the constructor starting them at 0, 0 and
    // 1.
    AnimationPlayer player(nullptr, 0);
    player.startFrame = c.start;
    player.endFrame = c.end;
    player.frame = c.frame;
    player.speed = c.speed;
    player.loop = c.loop;
    player.Advance(c.elapsed);
    EXPECT_EQ(player.frame, c.frameAfter) << c.why;
    EXPECT_EQ(player.loopCount, c.loopsAfter) << c.why;
    EXPECT_EQ(player.fraction, c.fractionAfter) << c.why;
    EXPECT_EQ(player.playing, c.playingAfter) << c.why;
    // Holds the frame from before the step, also when the step wrapped or stopped.
    EXPECT_EQ(player.previousFrame, c.frame) << c.why;
  }
  AnimationPlayer player(nullptr, 0);
  player.startFrame = 0;
  player.endFrame = 100;
  // A frame written directly may lie outside the range; ClampedFrame brings it back to the nearer
  // end.
  player.frame = -50;
  EXPECT_EQ(player.ClampedFrame(), 0);
  player.frame = 150;
  EXPECT_EQ(player.ClampedFrame(), 100);
}

TEST(MeshSlotTest, LevelTable) {
  struct Case {
    const char* why;
    std::vector<uint8_t> codes;
    uint8_t baseLevels;
    // Within the base's level count, a level takes its own mesh, else the level 0 mesh, else the
    // next higher code: with codes 1 and 4, levels 2 and 3 draw 4. Past the count nothing is
    // drawn, even if a level 0 mesh exists. A count of 255 still fills just the five entries of
    // the table.
    int32_t expected[5];  // the level code drawn at levels 1 to 5, -1 for nothing
  } cases[] = {
      {"levels 1 and 3 only", {1, 3}, 3, {1, 3, 3, -1, -1}},
      {"level 0 fills the base's levels", {0, 2}, 3, {0, 2, 0, -1, -1}},
      {"level 0 in a base of no levels", {0}, 0, {-1, -1, -1, -1, -1}},
      {"level 0 alone, one level", {0}, 1, {0, -1, -1, -1, -1}},
      {"a level count past the table", {0}, 255, {0, 0, 0, 0, 0}},
      {"every level its own", {1, 2, 3, 4, 5}, 5, {1, 2, 3, 4, 5}},
      {"a finer mesh when no coarser", {1, 4}, 4, {1, 4, 4, 4, -1}},
      {"level 2 alone", {2}, 2, {2, 2, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    auto base = LoadBase(LevelModel(c.codes, c.baseLevels));
    ASSERT_NE(base, nullptr) << c.why;
    // CreateInstance returns a plain pointer that the caller owns, hence the wrapper.
    std::unique_ptr<Model> model(base->CreateInstance());
    MeshSlot* slot = model->GetMeshSlot(0);
    for (int level = 1; level <= 5; ++level) {
      const int32_t code = c.expected[level - 1];
      // Codes name meshes, not levels, so level 2 in the first case looks up code 3. Comparing
      // pointers proves that the very same instance is chosen.
      MeshInstance* expected = code >= 0 ? slot->GetLevelInstance(code) : nullptr;
      EXPECT_EQ(slot->GetInstanceForLevel(level), expected) << c.why << ", level " << level;
    }
  }
}

TEST(MeshSlotTest, BiasedLevelSelection) {
  struct Case {
    const char* why;
    std::vector<uint8_t> codes;
    uint8_t baseLevels;
    // The sum of level and bias is clamped from 1 up to the base's level count: 1 + 5 = 6 becomes
    // 3, and 3 - 7 = -4 becomes 1. The last case gives 1 + 9 = 10, which a count of 255 would let
    // through, so the five-entry table has to limit it as well.
    int32_t level, bias, expectedCode;
  } cases[] = {
      {"no bias", {1, 2, 3}, 3, 2, 0, 2},
      {"bias clamped to the level count", {1, 2, 3}, 3, 1, 5, 3},
      {"negative bias clamped to 1", {1, 2, 3}, 3, 3, -7, 1},
      {"bias with a level count past the table", {0}, 255, 1, 9, 0},
  };
  for (const Case& c : cases) {
    auto base = LoadBase(LevelModel(c.codes, c.baseLevels));
    std::unique_ptr<Model> model(base->CreateInstance());
    model->SetLodLevel(c.level);
    model->SetLodBias(c.bias);
    EXPECT_EQ(model->GetMeshSlot(0)->SelectInstance(), model->GetMeshSlot(0)->GetLevelInstance(c.expectedCode)) << c.why;
  }
}

TEST(ModelTest, InstancesAreListedAndTyped) {
  auto base = LoadBase(LevelModel({0}, 1));
  // A plain pointer, because deleting the model is one of the steps under test.
  Model* model = base->CreateInstance();
  ASSERT_EQ(base->GetInstances().size(), 1u);
  EXPECT_TRUE(model->IsKindOf(Renderable::GetStaticTypeId()));
  EXPECT_TRUE(model->IsKindOf(Model::GetStaticTypeId()));
  EXPECT_STREQ(model->GetTypeName(), "Model");
  // Differs from the start value of a plain Renderable, which is 0.
  EXPECT_EQ(model->boxTest, 1);
  EXPECT_EQ(model->FindNode(String("arm")), model->GetNode(1));
  EXPECT_EQ(model->GetNode(2), nullptr);
  // The base lists its instances without owning them; the destructor has to take the model off
  // that list, or the base would keep a dangling pointer.
  delete model;
  EXPECT_TRUE(base->GetInstances().empty());
  // A base that was never loaded has nothing to make an instance from and returns null.
  ModelBase orphan;
  EXPECT_EQ(orphan.CreateInstance(), nullptr);
}

TEST(ModelTest, LevelZeroMeshGivesBounds) {
  auto base = LoadBase(LevelModel({0}, 1));
  std::unique_ptr<Model> model(base->CreateInstance());
  EXPECT_GT(model->radius, 1.0f);
  EXPECT_TRUE(model->HasInitialBox());
  model->GetNode(0)->SetPosition({10, 0, 0});
  // Carries the root's new position into the bounding centre. The initial box stays where the mesh
  // put it, at -1 on each axis, whatever the root does.
  model->OnFrame();
  EXPECT_NEAR(model->centre.x, 10.0f, 1e-5f);
  EXPECT_EQ(model->GetInitialBoxMin(), Vec3(-1, -1, -1));
}

class LevelSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenSource(FixedScreen); }
  // The screen source is global, so it is reset to keep the fixed screen out of other tests.
  void TearDown() override { SetScreenSource(nullptr); }

  // Puts the model at the distance where its projected size is `size` pixels.
  void SetSize(Model& model, const Camera& camera, float size) {
    // Solves size = radius x 480 / (distance x tan(fov / 2)) for the distance. With radius 2 and a
    // tangent of 1, a size of 300 pixels gives 2 x 480 / 300 = 3.2.
    model.distance = model.radius * 480.0f / (size * std::tan(camera.GetFov() * 0.5f));
  }
};

TEST_F(LevelSelectionTest, OneLevelPerFrameBothWays) {
  auto base = LoadBase(LevelModel({1, 2, 3, 4, 5}, 5));
  std::unique_ptr<Model> model(base->CreateInstance());
  // Entry i is the size below which level i + 1 gives way to the next coarser one.
  const float thresholds[4] = {200, 80, 18, 10};
  for (int level = 1; level <= 4; ++level) model->SetLodThreshold(level, thresholds[level - 1]);
  SceneMgr scene;
  Camera camera;
  // The model is never given the camera; PrepareRender reaches it through the scene.
  scene.SetCamera(&camera);
  // Five pixels is below all four thresholds, yet each frame moves a single level, and the last
  // one stays at 5.
  const int32_t falling[] = {2, 3, 4, 5, 5};
  for (int32_t expected : falling) {
    SetSize(*model, camera, 5.0f);
    model->PrepareRender();
    EXPECT_EQ(model->GetLodLevel(), expected);
  }
  // Continues from level 5, where the loop above left the model. At 300 pixels it climbs one level
  // per frame and stays at 1.
  const int32_t rising[] = {4, 3, 2, 1, 1};
  for (int32_t expected : rising) {
    SetSize(*model, camera, 300.0f);
    model->PrepareRender();
    EXPECT_EQ(model->GetLodLevel(), expected);
  }
  // The 1.05 factor on the thresholds: 205 is below 200 x 1.05.
  SetSize(*model, camera, 205.0f);
  model->PrepareRender();
  EXPECT_EQ(model->GetLodLevel(), 2);
  // Inside the bounding sphere: level 1 whatever the size.
  model->SetLodLevel(4);
  model->distance = model->radius * 0.5f;
  model->PrepareRender();
  // From 4 straight to 1 in a single frame: the one-level step does not apply inside the sphere.
  EXPECT_EQ(model->GetLodLevel(), 1);
}

TEST_F(LevelSelectionTest, NeverPastTheBaseLevelCount) {
  auto base = LoadBase(LevelModel({1, 2, 3}, 3));
  std::unique_ptr<Model> model(base->CreateInstance());
  SceneMgr scene;
  Camera camera;
  scene.SetCamera(&camera);
  // Six frames would be enough to reach level 5 at one level per frame, so ending at 3 shows the
  // base's count holding it back. The thresholds are left at their start values, which must lie
  // above one pixel.
  for (int frame = 0; frame < 6; ++frame) {
    SetSize(*model, camera, 1.0f);
    model->PrepareRender();
  }
  EXPECT_EQ(model->GetLodLevel(), 3);
}

TEST(ModelTest, MaterialTagMaskFollowsWrites) {
  ModelDesc desc = LevelModel({0}, 1);
  desc.slots[0].meshes[0].subMeshes.resize(2);
  desc.slots[0].meshes[0].subMeshes[1].material = "glass";
  auto base = LoadBase(desc);
  std::unique_ptr<Model> model(base->CreateInstance());
  ASSERT_EQ(model->GetMaterialCount(), 2u);
  EXPECT_EQ(model->GetMaterialTagMask(), 0u);
  // The technique is set after GetMaterialForWrite has returned, and the mask was already read as
  // 0 above. The mask therefore has to be worked out anew when next asked for, not inside this
  // call.
  model->GetMaterialForWrite(0).SetTechnique(test::MakeTechnique({1, 3}));
  // Each tag sets the bit of its number: 1 and 3 give 0x02 + 0x08 = 0x0A. Tag 5 on the second
  // material later adds 0x20, for 0x2A.
  EXPECT_EQ(model->GetMaterialTagMask(), 0x0Au);
  video::Material glass;
  glass.SetTechnique(test::MakeTechnique({5}));
  model->SetMaterial(1, glass);
  EXPECT_EQ(model->GetMaterialTagMask(), 0x2Au);
  // The material passed to SetMaterial was given no name, so the lookup works by the name the
  // model file gave this place.
  EXPECT_EQ(model->FindMaterial(String("glass")), model->GetMaterialPtr(1));
  EXPECT_EQ(model->FindMaterial(String("none")), nullptr);
}

// --- Animation ---

AnimDesc ArmAnimation(const char* node = "arm") {
  AnimDesc desc;
  desc.nodeTracks.push_back(PositionTrack(node, {0, kTicksPerSecond}, {{0, 0, 0}, {10, 0, 0}}));
  return desc;
}

TEST(ModelAnimationTest, SamplesTheBoundNode) {
  auto base = LoadBase(LevelModel({0}, 1));
  std::unique_ptr<Model> model(base->CreateInstance());
  auto animation = LoadAnimation(ArmAnimation());
  ASSERT_TRUE(model->SetAnimation(animation.get(), 0));
  // Update only moves the player to frame 500; the node gets its pose in OnFrame.
  model->Update(500);
  model->OnFrame();
  EXPECT_NEAR(model->GetNode(1)->GetPosition().x, 5.0f, 1e-4f);
}

TEST(ModelAnimationTest, RootTrackAloneFailsAndChangesNothing) {
  auto base = LoadBase(LevelModel({0}, 1));
  std::unique_ptr<Model> model(base->CreateInstance());
  auto good = LoadAnimation(ArmAnimation());
  auto rootOnly = LoadAnimation(ArmAnimation("root"));
  auto unrelated = LoadAnimation(ArmAnimation("nobody"));
  // A track for the root does not count as bound, so an animation with nothing else is refused,
  // just like one whose node the model lacks.
  EXPECT_FALSE(model->SetAnimation(rootOnly.get(), 0));
  EXPECT_EQ(model->GetAnimation(), nullptr);
  ASSERT_TRUE(model->SetAnimation(good.get(), 0));
  model->Update(250);
  model->OnFrame();
  const int32_t frame = model->GetPlayer()->frame;
  // Refused while another animation plays: the animation, its frame of 250 and its end frame must
  // all stay as they were. The next 250 ms then bring the arm to 500 / 100 = 5.
  EXPECT_FALSE(model->SetAnimation(rootOnly.get(), 0));
  EXPECT_FALSE(model->SetAnimation(unrelated.get(), 0));
  EXPECT_EQ(model->GetAnimation(), good.get());
  EXPECT_EQ(model->GetPlayer()->frame, frame);
  EXPECT_EQ(model->GetPlayer()->endFrame, 1000);
  // The old animation still drives the arm.
  model->Update(250);
  model->OnFrame();
  EXPECT_NEAR(model->GetNode(1)->GetPosition().x, 5.0f, 1e-4f);
  EXPECT_EQ(model->GetNode(0)->GetPosition(), Vec3(0, 0, 0));
}

TEST(ModelAnimationTest, CrossFadeWeights) {
  struct Case {
    const char* why;
    // The two values used differ in the top bit alone, 0x80, which switches cross-fading on.
    uint8_t flags;
    bool sampledBefore;
    int32_t elapsed;
    float expectedFactor;
  } cases[] = {
      {"cross-fade off in the flags", 0x7F, true, 50, 1.0f},
      {"never sampled since the last set", 0xFF, false, 50, 1.0f},
      {"halfway", 0xFF, true, 50, 0.5f},
      {"a quarter", 0xFF, true, 25, 0.25f},
      {"done", 0xFF, true, 150, 1.0f},
  };
  for (const Case& c : cases) {
    auto base = LoadBase(LevelModel({0}, 1));
    std::unique_ptr<Model> model(base->CreateInstance());
    auto first = LoadAnimation(ArmAnimation());
    AnimDesc secondDesc;
    // Both keys are equal, so the target pose is the same at any time and the result depends on
    // the blend factor alone.
    secondDesc.nodeTracks.push_back(PositionTrack("arm", {0, kTicksPerSecond}, {{0, 8, 0}, {0, 8, 0}}));
    auto second = LoadAnimation(secondDesc);
    model->animFlags = c.flags;
    ASSERT_TRUE(model->SetAnimation(first.get(), 0));
    if (c.sampledBefore) {
      model->Update(500);
      model->OnFrame();  // the arm at (5, 0, 0)
    }
    // Fades over 100 ms from the last sampled pose, which stays fixed at (5, 0, 0) while the new
    // animation runs. The factor is elapsed / 100, at most 1. With no sampled pose to start from,
    // the new animation applies in full at once.
    ASSERT_TRUE(model->SetAnimation(second.get(), 100));
    model->Update(c.elapsed);
    EXPECT_FLOAT_EQ(model->GetBlendFactor(), c.expectedFactor) << c.why;
    model->OnFrame();
    const Vec3 from = c.sampledBefore ? Vec3(5, 0, 0) : Vec3(0, 0, 0);
    // Halfway this gives (2.5, 4, 0), and at a quarter (3.75, 2, 0).
    const Vec3 expected = math::Lerp(from, Vec3(0, 8, 0), c.expectedFactor);
    EXPECT_NEAR(model->GetNode(1)->GetPosition().x, expected.x, 1e-4f) << c.why;
    EXPECT_NEAR(model->GetNode(1)->GetPosition().y, expected.y, 1e-4f) << c.why;
  }
}

TEST(ModelAnimationTest, RootMotionAcrossALoop) {
  struct Case {
    const char* why;
    uint32_t mode;
    Vec3 deltaAfterLoop;
  } cases[] = {
      // From 9 to the end (10), then from the start (0) to 1.
      {"mode 1 joins both sides of the loop", 1, {2, 0, 0}},
      {"mode 0 drops the loop step", 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ModelDesc desc = LevelModel({0}, 1);
    auto base = LoadBase(desc);
    std::unique_ptr<Model> model(base->CreateInstance());
    AnimDesc animDesc = ArmAnimation();
    // The model has no node of this name; the track feeds the movement fields instead. The arm
    // track beside it gives SetAnimation a node to bind.
    animDesc.nodeTracks.push_back(PositionTrack("Movement_Dummy", {0, kTicksPerSecond}, {{0, 0, 0}, {10, 0, 0}}));
    auto animation = LoadAnimation(animDesc);
    model->movementDeltaMode = c.mode;
    ASSERT_TRUE(model->SetAnimation(animation.get(), 0));
    // Movement is worked out here already, so the test needs no OnFrame.
    model->Update(900);
    if (c.mode == 1) {
      EXPECT_NEAR(model->movementDelta.x, 9.0f, 1e-4f) << c.why;
    } else {
      EXPECT_NEAR(model->movementTotal.x, 9.0f, 1e-4f) << c.why;
    }
    // Frame 900 + 200 wraps to 100. Mode 1 adds 10 - 9 before the end and 1 - 0 after it, for 2;
    // mode 0 drops the step and its total returns to 0.
    model->Update(200);  // to frame 100 of the next loop
    EXPECT_EQ(model->GetPlayer()->loopCount, 1);
    EXPECT_NEAR(model->movementDelta.x, c.deltaAfterLoop.x, 1e-4f) << c.why;
    if (c.mode == 0) {
      EXPECT_NEAR(model->movementTotal.x, 0.0f, 1e-4f) << c.why;
    }
    model->Update(100);
    // The modes report through different fields: mode 1 gives the step of the last update, mode 0
    // a total that has grown by 1 since the loop.
    const float step = c.mode == 1 ? model->movementDelta.x : model->movementTotal.x;
    EXPECT_NEAR(step, 1.0f, 1e-4f) << c.why;
  }
}

TEST(ModelAnimationTest, MaterialOffsetsTurnTheTextureMatrixOnAndOff) {
  auto base = LoadBase(LevelModel({0}, 1));
  std::unique_ptr<Model> model(base->CreateInstance());
  model->GetMaterialForWrite(0).SetTechnique(test::MakeTechnique({0}, 1));
  AnimDesc desc;
  anim::test::MaterialTrackDesc track;
  // Tracks find their material by name, so this has to match the material of the default sub-mesh.
  track.name = "paint";
  track.channels.resize(1);
  track.channels[0].offset.times = {0, kTicksPerSecond, static_cast<uint16_t>(2 * kTicksPerSecond)};
  track.channels[0].offset.values = {{0, 0}, {0.5f, 0.25f}, {0, 0}};
  desc.materialTracks.push_back(track);
  desc.nodeTracks.push_back(PositionTrack("arm", {0}, {{0, 0, 0}}));
  auto animation = LoadAnimation(desc);
  ASSERT_TRUE(model->SetMaterialAnimation(animation.get()));
  // Stops exactly on the middle key, 125 ticks x 8 ms, so the offset is that key's value with no
  // interpolation.
  model->Update(1000);
  model->ApplyMaterialAnimation(false);
  const video::SamplerBinding& binding = model->GetMaterial(0).GetBinding(0);
  EXPECT_TRUE(binding.hasMatrix);
  ASSERT_NE(binding.matrix, nullptr);
  // Elements 12 and 13 begin the fourth row, which holds the translation in a row-vector matrix.
  EXPECT_FLOAT_EQ(binding.matrix->m[12], 0.5f);
  EXPECT_FLOAT_EQ(binding.matrix->m[13], 0.25f);
  // Goes back to the first key, whose offset is zero. Applying it must switch the matrix off
  // again, not leave the old one in place.
  model->GetMaterialPlayer()->frame = 0;
  model->ApplyMaterialAnimation(false);
  EXPECT_FALSE(model->GetMaterial(0).GetBinding(0).hasMatrix);
}

}  // namespace
}  // namespace kovo::scene
