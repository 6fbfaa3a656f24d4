// What a traffic car shows once it is activated: its model with the texture animation, the
// reflected model drawn mirrored into the road reflection, the front lights switched through
// their node's mesh (or its scale), shadows and levels of detail by the settings, and the hit
// effects that follow their model nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/ext/physics_world.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_system.h"
#include "engine/ps/tests/effect_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/scene_mgr.h"
#include "game/app/performance_settings.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/level/level_settings.h"
#include "game/race/global_params.h"
#include "game/race/tests/traffic_fixture.h"

namespace race_test {
namespace {

using kovo::cars::test::MeshAt;
using kovo::cars::test::Node;

// The values are used as indices into ModelDesc::nodes and as parent indices, so parents come
// before their children. kNodeCount (7) sizes the list. A test also compares GetFrontLightsNode()
// with kLightsNode, so the numbering has to match the order in the written file.
enum TrafficNode : int16_t { kRootNode = 0, kCarNode, kLightsNode, kFrontFx, kBackFx, kRightFx, kLeftFx, kNodeCount };

// A traffic car's model: its body and front lights carry meshes unless litByScale, where the
// lights node has none.
std::string TrafficModel(bool litByScale) {
  kovo::scene::test::ModelDesc desc;
  desc.nodes.resize(kNodeCount);
  desc.nodes[kRootNode] = Node("root", -1);
  desc.nodes[kCarNode] = Node("Car", kRootNode);
  // The car faces along -Y, so the lights and fx_front sit at y = -2 and fx_back at y = +2. The
  // two side nodes sit one unit out on the X axis.
  desc.nodes[kLightsNode] = Node("front_lights", kCarNode, {0.0f, -2.0f, 0.6f});
  desc.nodes[kFrontFx] = Node("fx_front", kCarNode, {0.0f, -2.0f, 0.5f});
  desc.nodes[kBackFx] = Node("fx_back", kCarNode, {0.0f, 2.0f, 0.5f});
  desc.nodes[kRightFx] = Node("fx_right", kCarNode, {1.0f, 0.0f, 0.5f});
  desc.nodes[kLeftFx] = Node("fx_left", kCarNode, {-1.0f, 0.0f, 0.5f});
  desc.slots = {MeshAt(kCarNode, "paint")};
  // Without this slot TrafficCar::SetLights finds no mesh on the lights node and falls back to
  // scaling the node, which is what litByScale asks for.
  if (!litByScale) desc.slots.push_back(MeshAt(kLightsNode, "lights"));
  const std::vector<uint8_t> bytes = kovo::scene::test::WriteModelFile(desc).bytes;
  return std::string(bytes.begin(), bytes.end());
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A texture animation of the car's paint.
std::string PaintAnimation() {
  kovo::anim::test::AnimDesc desc;
  kovo::anim::test::TextureChannelDesc channel;
  // The texture offset slides by one whole unit along its first axis between the two keys. The
  // track is named "paint", like the body's mesh slot in TrafficModel, so it has something to act
  // on.
  channel.offset.times = {0, 1000};
  channel.offset.values = {{0.0f, 0.0f}, {1.0f, 0.0f}};
  desc.materialTracks = {{"paint", {channel}}};
  return Bytes(kovo::anim::test::WriteAnimationFile(desc).bytes);
}

// A scene manager that records the tags handed to it and the renderables of each.
class RecordingScene : public kovo::scene::SceneMgr {
 public:
  // Both lists grow together, so the index of a renderable in added is also the index of its tag
  // in tags. The base class is not called. The car is not handed this object either: it reaches it
  // through SceneMgr::GetCurrent(), so a test must have it alive while it calls Render().
  void AddToTag(int32_t tag, kovo::scene::Renderable* renderable) override {
    tags.push_back(tag);
    added.push_back(renderable);
  }
  // Additions by tag name are dropped, so the lists hold numbered tags alone.
  void AddToTag(const kovo::String&, kovo::scene::Renderable*) override {}
  std::vector<int32_t> tags;
  std::vector<kovo::scene::Renderable*> added;
};

// The extra values are laid over the defaults last, so a test can replace a default as well as add
// a key. For example {"ReflectedModel", ""} replaces the default name with an empty one and yields
// a car without a reflection.
DefValues LooksDef(DefValues extra = {}) {
  DefValues values = BaseTrafficDef();
  values.insert_or_assign("Model", DefValue("traffic.mdl"));
  values.insert_or_assign("ReflectedModel", DefValue("traffic_reflected.mdl"));
  values.insert_or_assign("HitEffectFrontBack", DefValue("hit_front.ps"));
  values.insert_or_assign("HitEffectSides", DefValue("hit_side.ps"));
  for (const auto& [key, value] : extra) values.insert_or_assign(key, value);
  return values;
}

class TrafficLooksTest : public TrafficTest {
 protected:
  TrafficLooksTest() : TrafficTest(LooksDef()) {}

  void SetUp() override {
    TrafficTest::SetUp();
    // These settings are global state. They are reset here and again in TearDown, so that a
    // quality chosen by one test does not reach the next.
    GetFallbackLevelSettings() = PerformanceSettings();
    // The files must be in the folder before a car is made, since Activate loads the models and
    // effects by the names that LooksDef gives.
    shapeFolder_.Write("traffic.mdl", TrafficModel(false));
    shapeFolder_.Write("traffic_reflected.mdl", TrafficModel(false));
    shapeFolder_.Write("traffic_dark.mdl", TrafficModel(true));
    shapeFolder_.Write("paint.anim", PaintAnimation());
    // An effect that runs for 200 ms.
    ps::test::EmitterRecord emitter;
    emitter.shape.duration = 200;
    emitter.shape.windowB = 200;
    const std::string effect = Bytes(ps::test::WriteEffect({emitter}));
    shapeFolder_.Write("hit_front.ps", effect);
    shapeFolder_.Write("hit_side.ps", effect);
    // A manager is made only when none exists. Otherwise particles_ stays null and TearDown leaves
    // the existing manager alone.
    if (ps::ParticleMgr::GetInstance() == nullptr) particles_ = std::make_unique<ps::ParticleMgr>();
  }
  void TearDown() override {
    // The cars go first: their destructors still switch off the particle systems they share with
    // the manager, and their models may be playing animations of the animation manager destroyed
    // below.
    cars_.clear();
    particles_.reset();
    kovo::anim::AnimationMgr::Destroy();
    GetFallbackLevelSettings() = PerformanceSettings();
  }

  // A car of its own definition record on lane 4 of chunk 0, 30 m in.
  TrafficCar* MakeLooked(const DefValues& values, int32_t direction = 1) {
    // The car keeps a plain pointer to its definition. Holding the record by unique_ptr keeps that
    // address steady while records_ grows, and the list outlives the cars, which TearDown clears.
    records_.push_back(std::make_unique<TrafficDefRecord>(values));
    return MakeTraffic(0, 4, 30.0f, direction, records_.back()->def);
  }

  std::unique_ptr<ps::ParticleMgr> particles_;
  std::vector<std::unique_ptr<TrafficDefRecord>> records_;
};

// Shadows need both the definition's flag and a shadow quality that is on. The levels of detail
// come from the definition when it overrides them, otherwise from one of two tables picked by the
// interface quality.
TEST_F(TrafficLooksTest, ShadowsAndLevelsOfDetailFollowTheDefinitionAndTheSettings) {
  struct Case {
    const char* why;
    DefValues extra;
    int32_t uiQuality;
    int32_t shadowQuality;
    bool casts;
    std::array<float, 4> lods;
  };
  // The expected thresholds are written out here instead of being read from TrafficCar, so a
  // change to its tables makes this test fail.
  const std::array<float, 4> high = {1200.0f, 200.0f, 80.0f, 18.0f};
  const std::array<float, 4> low = {50.0f, 35.0f, 18.0f, 10.0f};
  const std::vector<Case> cases = {
      {"high quality, casting with shadows on", {{"CastingShadows", 1.0}}, PerformanceSettings::kUiHigh, 3, true, high},
      {"medium quality takes the low thresholds", {{"CastingShadows", 1.0}}, PerformanceSettings::kUiMedium, 3, true, low},
      {"low quality", {}, PerformanceSettings::kUiLow, 3, false, low},
      {"shadows off: no casting", {{"CastingShadows", 1.0}}, PerformanceSettings::kUiHigh, 0, false, high},
      {"the definition's own thresholds",
       {{"OverrideLODs", 1.0}, {"LOD1ScreenSize", 400.0}, {"LOD2ScreenSize", 100.0}, {"LOD3ScreenSize", 30.0},
        {"LOD4ScreenSize", 5.0}},
       PerformanceSettings::kUiLow,
       3,
       false,
       {400.0f, 100.0f, 30.0f, 5.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Activate reads the settings once, so they have to be in place before the car is made.
    // Changing them afterwards would leave the thresholds as they were.
    GetFallbackLevelSettings().uiQuality = c.uiQuality;
    GetFallbackLevelSettings().shadowQuality = c.shadowQuality;
    TrafficCar* car = MakeLooked(LooksDef(c.extra));
    ASSERT_NE(car->GetModel(), nullptr);
    EXPECT_EQ(car->GetCastShadows(), c.casts);
    for (int32_t level = 1; level <= 4; ++level) {
      // Levels count from 1 and the array from 0.
      EXPECT_FLOAT_EQ(car->GetModel()->GetLodThreshold(level), c.lods[static_cast<size_t>(level - 1)]) << "level " << level;
    }
  }
}

// Each case waits for the lights to go off and on again and checks that one of the two means is
// used, and that the node of a car with a lights mesh keeps its scale.
TEST_F(TrafficLooksTest, TheFrontLightsSwitchTheirMeshOrTheirNodesScale) {
  struct Case {
    const char* why;
    const char* model;
    bool byScale;
  };
  const std::vector<Case> cases = {
      {"a lights node with a mesh: the mesh is shown or hidden", "traffic.mdl", false},
      {"a lights node without a mesh: the node shrinks", "traffic_dark.mdl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // StepFlashing returns early without a player, and compares the car's movement with the
    // direction the player faces, so the player has to exist for the lights to flash.
    MakePlayer();
    // Against the player: the lights flash.
    TrafficCar* car = MakeLooked(LooksDef({{"Model", c.model}}), -1);
    kovo::scene::Model* model = car->GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(car->GetFrontLightsNode(), kLightsNode);
    kovo::scene::Node* node = model->GetNode(kLightsNode);
    // This stays null when no mesh hangs on the lights node, which is the condition under which
    // SetLights scales the node.
    kovo::scene::MeshSlot* slot = nullptr;
    for (size_t i = 0; i < model->GetMeshSlotCount(); ++i) {
      if (model->GetMeshSlot(i)->GetNode() == node) slot = model->GetMeshSlot(i);
    }
    ASSERT_EQ(slot == nullptr, c.byScale);
    EXPECT_TRUE(car->AreLightsOn()) << "on from the activation";
    // At 20 ms steps, twice per update, the lights toggle on the fourth update (160 ms > 150 ms).
    for (int i = 0; i < 4 && car->AreLightsOn(); ++i) Frame();
    ASSERT_FALSE(car->AreLightsOn());
    if (c.byScale) {
      EXPECT_FLOAT_EQ(node->GetScale().x, TrafficCar::kLightsOffScale);
      EXPECT_FLOAT_EQ(node->GetScale().z, TrafficCar::kLightsOffScale);
    } else {
      EXPECT_EQ(slot->visible, 0);
      EXPECT_FLOAT_EQ(node->GetScale().x, 1.0f) << "the mesh, not the node";
    }
    // Each toggle sets the flash timer back to 0, so switching on takes another four updates: 40,
    // 80, 120 and then 160 ms.
    for (int i = 0; i < 4 && !car->AreLightsOn(); ++i) Frame();
    ASSERT_TRUE(car->AreLightsOn());
    if (c.byScale) {
      EXPECT_FLOAT_EQ(node->GetScale().y, 1.0f);
    } else {
      EXPECT_EQ(slot->visible, 1);
    }
    // Each case builds its own player and car. They are dropped here together with the entries in
    // links_.live, so that the next case does not meet leftovers of this one.
    cars_.clear();
    player_.reset();
    links_.live.clear();
  }
}

// The same car is drawn twice, with the level's reflections off and then on, so the level's switch
// alone makes the difference.
TEST_F(TrafficLooksTest, TheReflectedModelIsDrawnMirroredIntoTheRoadReflection) {
  TrafficCar* car = MakeLooked(LooksDef());
  kovo::scene::Model* reflected = car->GetReflectedModel();
  ASSERT_NE(reflected, nullptr);
  ASSERT_NE(reflected, car->GetModel());
  track_.level.roadReflectionTag = 7;
  {
    // The inner scope ends this scene manager before the second one is made, so the two recordings
    // stay apart.
    RecordingScene scene;
    car->Render();
    EXPECT_EQ(std::count(scene.added.begin(), scene.added.end(), reflected), 0) << "reflections are off";
  }
  track_.level.SetReflectionMode(true, true);
  ASSERT_TRUE(track_.level.AreReflectionsOn());
  // A turn about the up axis makes the later comparison of rotations mean something; with no turn
  // an untouched root node would pass as well.
  car->SetRotation(Quaternion::FromAxisAngle({0.0f, 0.0f, 1.0f}, 0.5f));
  RecordingScene scene;
  car->Render();
  ASSERT_EQ(std::count(scene.added.begin(), scene.added.end(), reflected), 1);
  // The position found in added selects the matching entry of tags.
  const size_t at = static_cast<size_t>(std::find(scene.added.begin(), scene.added.end(), reflected) - scene.added.begin());
  EXPECT_EQ(scene.tags[at], 7) << "the level's road reflection tag";
  // Mirrored about the plane through the car across its up axis: a point 1 above the car in
  // its own frame lands 1 below it, one to its side stays where the car's model has it.
  kovo::scene::Node* root = reflected->GetNode(0);
  // RenderReflection writes the whole transform to node 0, so the root shows everything it did.
  // The car's scale is 1, hence the expected 1 along X and -1 along Z.
  ASSERT_NE(root, nullptr);
  EXPECT_FLOAT_EQ(root->GetScale().z, -1.0f);
  EXPECT_FLOAT_EQ(root->GetScale().x, 1.0f);
  const Vec3 position = root->GetPosition();
  EXPECT_NEAR(position.x, car->GetPosition().x, 1e-5f);
  EXPECT_NEAR(position.y, car->GetPosition().y, 1e-5f);
  const Quaternion rotation = root->GetRotation();
  // A quaternion and its negative describe the same rotation, so absolute values are compared. For
  // a turn about Z the w and z parts carry all of it.
  EXPECT_NEAR(std::fabs(rotation.w), std::fabs(car->GetRotation().w), 1e-5f);
  EXPECT_NEAR(std::fabs(rotation.z), std::fabs(car->GetRotation().z), 1e-5f);

  // A car without a reflected model draws none.
  TrafficCar* plain = MakeLooked(LooksDef({{"ReflectedModel", ""}}));
  EXPECT_EQ(plain->GetReflectedModel(), nullptr);
  RecordingScene other;
  plain->Render();
  // When every recorded entry is the car's own model the two numbers are equal; a reflection would
  // add an entry that is not counted on the right.
  EXPECT_EQ(other.tags.size(), std::count(other.added.begin(), other.added.end(), plain->GetModel()));
  track_.level.SetReflectionMode(false, true);
}

// A level script's animation holds a traffic car: while it plays the body follows the "Car" node
// and the car leaves its lane; at its end the car stays where the node took it and stands.
TEST_F(TrafficLooksTest, AScriptedAnimationHoldsTheCarAndItStaysWhereTheAnimationEnds) {
  kovo::anim::AnimationMgr::GetInstance();  // the game makes it at start
  kovo::anim::test::AnimDesc drive;
  drive.nodeTracks.push_back(kovo::scene::test::PositionTrack("Car", {0, 250}, {{0, 0, 0}, {3, 0, 0}}));
  shapeFolder_.Write("drive.anim", Bytes(kovo::anim::test::WriteAnimationFile(drive).bytes));
  MakePlayer();
  // With a speed of its own, 50 km/h, the car would move along its lane if it were not held, so
  // the unchanged lane position below is proof of the hold.
  TrafficCar* car = MakeLooked(LooksDef({{"Speed", 50.0}}));
  ASSERT_NE(car->GetModel(), nullptr);
  kovo::scene::Node* node = car->GetModel()->FindNode(kovo::String("Car"));
  ASSERT_NE(node, nullptr);
  const Vec3 start = car->GetPosition();
  const float startT = car->GetLanePosition().t;
  car->PlayAnimation(kovo::String("drive.anim"), false, 0);
  ASSERT_NE(car->GetModel()->GetAnimation(), nullptr);
  car->GetModel()->GetPlayer()->playing = 1;  // as the script's PlayAnim starts it
  int frames = 0;
  Vec3 lastDrawn = node->GetWorldPosition();
  // The limit of 500 turns an animation that does not end into a failed assertion instead of an
  // endless loop.
  for (; frames < 500; ++frames) {
    // The model samples its animation when drawn; the update then places the body at the pose.
    car->Render();
    // The pose is noted after the draw and before the update, because that is the pose
    // FreezeScriptedAnimation finds if this update sees the animation ended.
    lastDrawn = node->GetWorldPosition();
    Frame();
    // The checks below hold for a held car only. In the update that ends the hold the node returns
    // to its rest transform and the entity takes over the pose.
    if (!car->IsAnimated()) break;
    const Vec3 at = node->GetWorldPosition();
    const Vec3 body = car->GetRigidBody()->GetPosition();
    ASSERT_NEAR(body.x, at.x, 1e-3f) << "frame " << frames;
    ASSERT_NEAR(body.y, at.y, 1e-3f) << "frame " << frames;
  }
  ASSERT_GT(frames, 1) << "the animation held the car for some frames";
  ASSERT_LT(frames, 500) << "the animation ended";
  // Exact equality is meant: while the car is held nothing writes t, so not even rounding may
  // change it.
  EXPECT_EQ(car->GetLanePosition().t, startT) << "a held car does not drive along its lane";
  EXPECT_TRUE(car->IsStopped());
  EXPECT_NEAR(lastDrawn.x, start.x + 3.0f, 0.05f) << "the animation took the node 3 m aside";
  EXPECT_NEAR(car->GetPosition().x, lastDrawn.x, 1e-4f) << "the entity took the node's last pose";
  EXPECT_NEAR(car->GetPosition().y, lastDrawn.y, 1e-4f);
  EXPECT_NEAR(node->GetWorldPosition().x, lastDrawn.x, 1e-4f) << "the drawn car did not jump";
  // Some more frames show that the pose is stable: a stopped car puts its body at the node again
  // in each update, and that must not add up to a drift.
  for (int i = 0; i < 5; ++i) {
    car->Render();
    Frame();
  }
  EXPECT_NEAR(car->GetPosition().x, lastDrawn.x, 1e-4f) << "a stopped car stands";
  EXPECT_NEAR(node->GetWorldPosition().x, lastDrawn.x, 1e-4f);
  EXPECT_NEAR(car->GetRigidBody()->GetPosition().x, lastDrawn.x, 1e-4f);
}

// A blast during a scripted animation freezes it first: the crash starts from where the node
// had taken the car.
TEST_F(TrafficLooksTest, ABlastFreezesAScriptedAnimationWhereItIs) {
  kovo::anim::AnimationMgr::GetInstance();
  kovo::anim::test::AnimDesc drive;
  drive.nodeTracks.push_back(kovo::scene::test::PositionTrack("Car", {0, 250}, {{0, 0, 0}, {3, 0, 0}}));
  shapeFolder_.Write("drive.anim", Bytes(kovo::anim::test::WriteAnimationFile(drive).bytes));
  MakePlayer();
  TrafficCar* car = MakeLooked(LooksDef());
  kovo::scene::Node* node = car->GetModel()->FindNode(kovo::String("Car"));
  ASSERT_NE(node, nullptr);
  car->PlayAnimation(kovo::String("drive.anim"), false, 0);
  car->GetModel()->GetPlayer()->playing = 1;
  // Fifty frames take the node more than 1 m aside without reaching the end of the animation. The
  // assertions below check both, so a change of timing shows up here and not in the blast.
  for (int i = 0; i < 50; ++i) {
    car->Render();
    Frame();
  }
  ASSERT_TRUE(car->IsAnimated());
  car->Render();
  // Taken after a fresh draw, so it is the pose the next update will freeze.
  const Vec3 drawn = node->GetWorldPosition();
  ASSERT_GT(drawn.x, 1.0f);
  // The blast's origin lies 1 m below the car, well within reach. ApplyBlast only records the
  // request; StartBlast carries it out in the Update that follows, freezing the animation before
  // the body turns dynamic.
  car->ApplyBlast(car->GetPosition() + Vec3{0.0f, 0.0f, -1.0f}, false);
  car->Update();
  EXPECT_FALSE(car->IsAnimated());
  EXPECT_TRUE(car->IsCrashPhysicsStarted());
  EXPECT_EQ(car->GetModel()->GetAnimation(), nullptr) << "the animation stopped";
  EXPECT_NEAR(car->GetPosition().x, drawn.x, 1e-4f) << "the crash starts where the node had taken the car";
  EXPECT_NEAR(node->GetWorldPosition().x, drawn.x, 1e-4f) << "the drawn car did not jump";
}

// Three cars cover an animation that exists, a definition without the key and a name that leads
// nowhere. The last one still has its model, which shows that a failed lookup costs no more than
// the animation.
TEST_F(TrafficLooksTest, TheTextureAnimationStartsAtActivation) {
  kovo::anim::AnimationMgr::GetInstance();  // the game makes it at start
  TrafficCar* animated = MakeLooked(LooksDef({{"TexAnimation", "paint.anim"}}));
  ASSERT_NE(animated->GetModel(), nullptr);
  kovo::scene::AnimationPlayer* player = animated->GetModel()->GetMaterialPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->playing, 1);
  TrafficCar* still = MakeLooked(LooksDef());
  EXPECT_EQ(still->GetModel()->GetMaterialPlayer(), nullptr);
  TrafficCar* missing = MakeLooked(LooksDef({{"TexAnimation", "nowhere.anim"}}));
  EXPECT_EQ(missing->GetModel()->GetMaterialPlayer(), nullptr) << "an animation that cannot be found plays nothing";
}

// A contact of the player's chassis on the car's body at a world point.
kovo::physics::PhysicsContactInfo PlayerContact(TestCar& player, TrafficCar& car, const Vec3& point) {
  kovo::physics::PhysicsContactInfo contact;
  // The player is object A, so OnPlayerContact has to find the car as object B and take
  // positionOnA as the point on the player. Both positions are the same, which makes the contact
  // free of any depth.
  contact.objectA = player.GetRigidBody();
  contact.objectB = car.GetRigidBody();
  contact.positionOnA = point;
  contact.positionOnB = point;
  return contact;
}

TEST_F(TrafficLooksTest, HitEffectsRestartAtTheirSidesNodeAndStopWhenDone) {
  struct Case {
    const char* why;
    Vec3 offset;        // of the contact from the car, which drives along -Y
    Vec3 carVelocity;   // the player's is (0, -20, 0): from behind
    int32_t side;
    int32_t effect;
    const char* node;
  };
  // The car's velocity against the player's (0, -20, 0) gives a cosine of -1 in the first case and
  // 1 in the others. ClassifySide then looks at y near the front or the back, and otherwise at the
  // sign of x: -1 gives side 3 and 1 gives side 4.
  const std::vector<Case> cases = {
      {"a head-on hit at the front", {0.0f, -2.2f, 0.5f}, {0, 20, 0}, 1, TrafficCar::kHitFrontBack, "fx_front"},
      {"a hit from behind at the back", {0.0f, 2.2f, 0.5f}, {0, -20, 0}, 2, TrafficCar::kHitFrontBack, "fx_back"},
      {"from behind on its left", {-1.0f, 0.0f, 0.5f}, {0, -20, 0}, 3, TrafficCar::kHitSides, "fx_right"},
      {"from behind on its right", {1.0f, 0.0f, 0.5f}, {0, -20, 0}, 4, TrafficCar::kHitSides, "fx_left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestCar* player = MakePlayer(200.0f);
    // 72 km/h is 20 m/s, the player's speed that the cases count on.
    SetPlayerSpeed(72.0f);
    // With IgnorePlayer set SideHitResponse returns right after starting the effect, so the random
    // kick cannot change the body's velocity.
    TrafficCar* car = MakeLooked(LooksDef({{"IgnorePlayer", 1.0}}));
    ps::ParticleSystem* frontBack = car->GetEffect(TrafficCar::kHitFrontBack);
    ps::ParticleSystem* sides = car->GetEffect(TrafficCar::kHitSides);
    ASSERT_NE(frontBack, nullptr);
    ASSERT_NE(sides, nullptr);
    EXPECT_EQ(car->GetEffect(TrafficCar::kTakedownExtra), nullptr) << "no takedown effect is named";
    EXPECT_FALSE(frontBack->IsEmitting());
    EXPECT_FALSE(car->IsHitEffectActive());
    Frame();

    // The world asks about a pair before it reports the contact, so OnContact runs first, as it
    // does in the game. It requests the crash and remembers the player as the hitting car.
    car->OnContact(car->GetRigidBody(), player->GetRigidBody());
    // SideHitResponse reads the body's own velocity and takes the last lane velocity only when
    // this one is zero, so setting it here decides the cosine.
    car->GetRigidBody()->SetLinearVelocity(c.carVelocity);
    kovo::physics::PhysicsContactInfo contact = PlayerContact(*player, *car, car->GetPosition() + c.offset);
    car->OnPlayerContact(contact);
    ASSERT_EQ(car->GetLastHitSide(), c.side);
    ps::ParticleSystem* running = car->GetEffect(c.effect);
    ps::ParticleSystem* other = running == frontBack ? sides : frontBack;
    EXPECT_TRUE(car->IsHitEffectActive());
    EXPECT_TRUE(running->IsEmitting());
    EXPECT_TRUE(running->IsUpdated());
    EXPECT_TRUE(running->IsRendered());
    EXPECT_FALSE(other->IsEmitting()) << "the other system stays still";
    Vec3 node;
    Quaternion nodeRotation;
    ASSERT_TRUE(car->GetNodeTransform(kovo::String(c.node), &node, &nodeRotation));
    EXPECT_NEAR((running->GetPosition() - node).Length(), 0.0f, 1e-3f) << "at the side's node";

    // The system follows its node while it runs; once it has finished the next update ends it.
    car->SetPosition(car->GetPosition() + Vec3{0.0f, -1.0f, 0.0f});
    Frame();
    ASSERT_TRUE(car->GetNodeTransform(kovo::String(c.node), &node, &nodeRotation));
    // The effect may have run out during this frame, and then its position is no longer kept at
    // the node.
    if (car->IsHitEffectActive()) {
      EXPECT_NEAR((running->GetPosition() - node).Length(), 0.0f, 1e-3f) << "follows";
    }
    // The system is stepped directly, without the car, until its 200 ms are over; 200 steps of 20
    // ms are ample. The car learns of the end in the next frame, where StepEffects asks
    // IsFinished().
    for (int i = 0; i < 200 && !running->IsFinished(); ++i) running->Update(20);
    ASSERT_TRUE(running->IsFinished());
    Frame();
    EXPECT_FALSE(car->IsHitEffectActive());
    EXPECT_FALSE(running->IsEmitting());
    cars_.clear();
    player_.reset();
    links_.live.clear();
  }
}

// A loaded global-parameters record naming the takedown's extra effect and its node.
struct TakedownEffectRecord {
  // EXPECT is used because ASSERT returns from the function and cannot be used in a constructor. A
  // failed load therefore shows up as params being null, which the test asserts on.
  TakedownEffectRecord(const char* effect, const char* node) {
    TuningRecord record("GlobalParams", {{"Takedown_ExtraEffect", orlet::test::kTString},
                                         {"Takedown_ExtraEffectNode", orlet::test::kTString}});
    record.SetString("Takedown_ExtraEffect", effect).SetString("Takedown_ExtraEffectNode", node);
    EXPECT_TRUE(record.UnknownKeys().empty());
    EXPECT_TRUE(record.Load(fixture));
    params = fixture.FindAs<GlobalParams>("tuning");
  }
  // The fixture holds the loaded record that params points to, so params is good for as long as
  // this object lives.
  level_test::RecordFixture fixture;
  GlobalParams* params = nullptr;
};

TEST_F(TrafficLooksTest, TheTakedownEffectOfTheGlobalParametersFollowsItsNodeUntilTheCarIsDisabled) {
  ps::test::EmitterRecord emitter;
  emitter.shape.duration = 200;
  emitter.shape.windowB = 200;
  shapeFolder_.Write("takedown.ps", Bytes(ps::test::WriteEffect({emitter})));
  struct Case {
    const char* why;
    const char* effect;
    const char* node;
    bool made;     // the car holds the effect's system
    bool follows;  // the system stands at the node
  };
  const Case cases[] = {
      {"named with a node of the model", "takedown.ps", "fx_back", true, true},
      {"a node the model lacks: made, left where it is", "takedown.ps", "nowhere", true, false},
      {"an effect that is not there: none", "nowhere.ps", "fx_back", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The record has to be loaded before the car is made, since CreateEffects reads the effect and
    // node names once, at activation.
    TakedownEffectRecord global(c.effect, c.node);
    ASSERT_NE(global.params, nullptr);
    ASSERT_EQ(GlobalParams::GetInstance(), global.params);
    TrafficCar* car = MakeLooked(LooksDef());
    ps::ParticleSystem* effect = car->GetEffect(TrafficCar::kTakedownExtra);
    ASSERT_EQ(effect != nullptr, c.made);
    EXPECT_NE(car->GetEffect(TrafficCar::kHitFrontBack), nullptr) << "the hit effects are not affected";
    if (effect == nullptr) {
      // A frame with this effect slot empty checks that stepping the effects passes over a missing
      // system.
      Frame();
      cars_.clear();
      continue;
    }
    EXPECT_FALSE(effect->IsEmitting()) << "made still";
    const Vec3 made = effect->GetPosition();
    for (int step = 0; step < 2; ++step) {
      SCOPED_TRACE(step);
      car->SetPosition(car->GetPosition() + Vec3{0.0f, -1.0f, 0.0f});
      // No hit has happened here. The takedown system follows its node in every StepEffects, while
      // the hit systems do so only while they run.
      Frame();
      Vec3 node;
      Quaternion nodeRotation;
      if (c.follows) {
        ASSERT_TRUE(car->GetNodeTransform(kovo::String(c.node), &node, &nodeRotation));
        EXPECT_NEAR((effect->GetPosition() - node).Length(), 0.0f, 1e-3f) << "at its node, with no hit running";
      } else {
        // The lookup of the node fails, so StepEffects does not touch the system and the position
        // can be compared exactly.
        EXPECT_EQ(effect->GetPosition(), made) << "no node to follow";
      }
    }
    // Disabling the car stops it.
    effect->SetEmitting(true);
    car->SetEnabled(false);
    EXPECT_FALSE(effect->IsEmitting());
    cars_.clear();
  }
}

TEST_F(TrafficLooksTest, MissingEffectsAndModelsLeaveOnlyTheirOwnFeatureOff) {
  // Both models and one effect name files that do not exist, and the other effect name is empty,
  // so both ways of having nothing are covered.
  TrafficCar* car = MakeLooked(LooksDef({{"Model", "nowhere.mdl"}, {"ReflectedModel", "nowhere_r.mdl"},
                                         {"HitEffectFrontBack", "nowhere.ps"}, {"HitEffectSides", ""}}));
  EXPECT_EQ(car->GetModel(), nullptr);
  EXPECT_EQ(car->GetReflectedModel(), nullptr);
  // -1 is the index that stands for no lights node.
  EXPECT_EQ(car->GetFrontLightsNode(), -1);
  EXPECT_EQ(car->GetEffect(TrafficCar::kHitFrontBack), nullptr);
  EXPECT_EQ(car->GetEffect(TrafficCar::kHitSides), nullptr);
  EXPECT_NE(car->GetRigidBody(), nullptr) << "the body does not need the model";
  // Disabling and enabling again goes through StopEffects and the marking of mesh passes with no
  // system and no model there.
  car->SetEnabled(false);
  car->SetEnabled(true);
  // Reflections are on, so the absence of the reflected model is what keeps the scene empty.
  track_.level.SetReflectionMode(true, true);
  RecordingScene scene;
  car->Render();
  EXPECT_TRUE(scene.added.empty());
  track_.level.SetReflectionMode(false, true);
}

}  // namespace
}  // namespace race_test
