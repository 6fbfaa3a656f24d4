/*
 * Tests a car together with its model, in the garage and on a fake track. The fixture holds the
 * model folder, the track, the race link and a showroom that records notices, and a car set up by
 * its helper works against these shared objects. In race mode a car gets a physics body, a proxy
 * body and effects, while in the garage it has little more than its model, wheel bones and glass.
 * The tests change a car through its setters or a new visual definition, run frames where the
 * result depends on them, and read the outcome from mesh slots, node scales, bodies, sounds, nitro
 * and trails. The mirror test needs no car, as it checks pure geometry against the reflection
 * formula.
 */
#include "game/cars/car_visual_entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include "engine/ext/sound_mgr.h"
#include "engine/scene/model.h"
#include "game/app/debug_settings.h"
#include "game/cars/boss_input.h"
#include "game/cars/car_detachable_parts.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_glass.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_wheel_bones.h"
#include "game/cars/nitro_effects.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"
#include "game/level/trail_def.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace kovo::cars::test {
namespace {

// Puts itself in place as the showroom link on construction and clears the link on destruction, so
// two of these must not overlap: the first one destroyed would leave the other without notices.
// The cars are recorded as plain pointers that can outlive their car, so compare or count them but
// do not follow them.
class RecordingShowroom : public CarShowroomLink {
 public:
  RecordingShowroom() { CarShowroomLink::Set(this); }
  ~RecordingShowroom() override { CarShowroomLink::Set(nullptr); }
  void OnCarVisualsChanged(CarVisualEntity* car) override { changed.push_back(car); }
  std::vector<CarVisualEntity*> changed;
};

// The members are built in the order they are declared and destroyed in reverse. A car held by a
// test's local variable is gone before them, so the track and its chassis shape outlast the cars
// that were set up with them.
class CarVisualTest : public ::testing::Test {
 protected:
  // Name, position and options are given before Setup, so that Setup already works with them: the
  // options decide, for instance, whether the planar shadow is visible afterwards. The chassis
  // shape is passed as a pointer and stays the track's.
  std::unique_ptr<CarVisualEntity> MakeCar(bool garage, const CarVisualOptions& options = {}) {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    car->SetOptions(options);
    car->Setup(*track.custom, garage, &track.chassisShape);
    return car;
  }
  // A definition of the test's own (not from the records).
  std::unique_ptr<CarVisualDef> MakeDef(const char* model, const char* second = "") {
    auto def = std::make_unique<CarVisualDef>(nullptr);
    def->model = String(model);
    def->secondModel = String(second);
    return def;
  }

  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  RecordingRaceLink link;
  RecordingShowroom showroom;
};

TEST_F(CarVisualTest, SetupBuildsWhatEachModeNeeds) {
  ASSERT_TRUE(track.loaded);
  auto garage = MakeCar(true);
  ASSERT_NE(garage->GetModel(), nullptr);
  EXPECT_TRUE(garage->IsGarageMode());
  EXPECT_EQ(garage->GetBody(), nullptr) << "no physics in the garage";
  EXPECT_EQ(garage->GetProxyBody(), nullptr);
  EXPECT_EQ(garage->GetEffects(), nullptr);
  EXPECT_EQ(garage->GetNitroEffects(), nullptr);
  EXPECT_NE(garage->GetWheelBones(), nullptr);
  EXPECT_NE(garage->GetGlass(), nullptr);

  auto race = MakeCar(false);
  ASSERT_NE(race->GetModel(), nullptr);
  EXPECT_NE(race->GetBody(), nullptr);
  ASSERT_NE(race->GetProxyBody(), nullptr);
  // The mask 0x11 is bits 0 and 4. Bullet's usual filter lets two bodies meet only if each one's
  // group is in the other's mask, so the group and the mask have to be changed with the other
  // bodies in mind.
  EXPECT_EQ(race->GetProxyBody()->GetCollisionGroup(), 2);
  EXPECT_EQ(race->GetProxyBody()->GetCollisionMask(), 0x11);
  EXPECT_EQ(race->GetProxyBody()->GetWorld(), track.world());
  EXPECT_NE(race->GetEffects(), nullptr);
  EXPECT_NE(race->GetNitroEffects(), nullptr);
  EXPECT_EQ(race->GetBackgroundType(), CarVisualEntity::kNoBackground);
  // The shadow-map option hides the planar shadow's mesh.
  scene::Model* model = race->GetModel();
  EXPECT_EQ(model->FindMeshSlot(String("car_shadowPlane"))->visible, 0);
}

TEST_F(CarVisualTest, ShadowPlaneShownWithoutShadowMaps) {
  CarVisualOptions options;
  // With the default options the same mesh is hidden, so this single option accounts for the
  // difference.
  options.shadowMaps = false;
  auto car = MakeCar(true, options);
  EXPECT_EQ(car->GetModel()->FindMeshSlot(String("car_shadowPlane"))->visible, 1);
}

TEST_F(CarVisualTest, TheCurrentDefinitionOnlyNotifiesTheGarage) {
  auto car = MakeCar(true);
  scene::Model* model = car->GetModel();
  CarWheelBones* bones = car->GetWheelBones();
  // Drops the notices recorded while the car was set up, so the count of 1 below belongs to the
  // ApplyVisualDef call alone.
  showroom.changed.clear();
  car->ApplyVisualDef(car->GetVisualDef());
  EXPECT_EQ(car->GetModel(), model);
  EXPECT_EQ(car->GetWheelBones(), bones) << "nothing rebuilt";
  EXPECT_EQ(showroom.changed.size(), 1u);
}

TEST_F(CarVisualTest, LodThresholdsByDefaultAndOverridden) {
  auto car = MakeCar(true);
  // Levels count from 1 and the arrays from 0, so level 1 is compared with entry 0 and level 4
  // with entry 3.
  for (int level = 1; level <= 4; ++level) {
    EXPECT_EQ(car->GetModel()->GetLodThreshold(level), CarVisualEntity::kDefaultLodThresholds[level - 1]);
  }
  // Names a model directly but is a new definition object, so it is not taken for the current one
  // and its own thresholds replace the defaults: 150 for level 1 down to 4 for level 4.
  auto def = MakeDef("car.mdl");
  def->overrideLODs = true;
  const float sizes[4] = {150.0f, 60.0f, 12.0f, 4.0f};
  std::copy(std::begin(sizes), std::end(sizes), def->lodScreenSize);
  car->ApplyVisualDef(def.get());
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(car->GetModel()->GetLodThreshold(level), sizes[level - 1]);
}

TEST_F(CarVisualTest, ModelChoiceAndRetry) {
  struct Case {
    const char* why;
    bool highDetail;
    const char* model;
    const char* second;
    const char* expected;  // the loaded model's name, "" for none
  };
  const Case cases[] = {
      {"high detail takes the first name", true, "car.mdl", "bare.mdl", "car.mdl"},
      {"low detail takes the second name", false, "car.mdl", "bare.mdl", "bare.mdl"},
      {"a missing second name is retried under the first", false, "car.mdl", "missing.mdl", "car.mdl"},
      {"a missing first name is not retried", true, "missing.mdl", "bare.mdl", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CarVisualOptions options;
    options.highDetailCars = c.highDetail;
    // The car is not put through Setup, so it has no earlier model. A null model after a failed
    // load therefore comes from this definition and is not hidden by something loaded before.
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetOptions(options);
    auto def = MakeDef(c.model, c.second);
    car->ApplyVisualDef(def.get());
    if (*c.expected == 0) {
      EXPECT_EQ(car->GetModel(), nullptr);
      EXPECT_EQ(car->GetWheelBones(), nullptr);
    } else {
      ASSERT_NE(car->GetModel(), nullptr);
      EXPECT_STREQ(car->GetModel()->GetBase()->GetName().c_str(), c.expected);
    }
  }
}

TEST_F(CarVisualTest, PaintChangeWhileThePartsHangLoose) {
  auto car = MakeCar(false);
  car->SetWrecked(true);
  car->GetDetachableParts()->Update();
  ASSERT_TRUE(car->GetDetachableParts()->IsDetached());
  // Counted once the parts are loose, so the number includes their two bodies. The car's own
  // bodies are in both counts, which leaves a difference of exactly 2 when the parts go back.
  const int bodies = track.world()->GetBulletWorld()->getNumCollisionObjects();
  // A new paint on another model: the loose parts go back onto the old model before it is freed
  // (ASan sees a write into the freed nodes otherwise), and the new parts start attached.
  auto def = MakeDef("car_low.mdl");
  car->ApplyVisualDef(def.get());
  EXPECT_FALSE(car->GetDetachableParts()->IsDetached());
  EXPECT_EQ(track.world()->GetBulletWorld()->getNumCollisionObjects(), bodies - 2) << "both part bodies left the world";
  for (const CarDetachableParts::Part& part : car->GetDetachableParts()->GetParts()) {
    // The cast turns the model pointer into its NodeTree base, the type a node's owner is compared
    // as. A part whose node still belonged to the old model would fail here.
    EXPECT_EQ(part.node->GetOwner(), static_cast<scene::NodeTree*>(car->GetModel()));
  }
}

TEST_F(CarVisualTest, NodeVisibilityByMeshOrScale) {
  auto car = MakeCar(true);
  scene::Model* model = car->GetModel();
  car->SetNodeVisible(String("glasses"), false);
  EXPECT_EQ(model->FindMeshSlot(String("glasses"))->visible, 0) << "a node with a mesh hides its mesh";
  // The scale has to stay at 1, which shows that the mesh slot alone did the hiding and that the
  // two ways are not mixed on one node.
  EXPECT_EQ(model->GetNode(kGlasses)->GetScale().x, 1.0f);
  car->SetNodeVisible(String("fx_top"), false);
  // The node shrinks to a ten-thousandth and not to 0, so its matrix can still be inverted.
  EXPECT_FLOAT_EQ(model->GetNode(kFxTop)->GetScale().x, 0.0001f) << "a node without one is scaled";
  car->SetNodeVisible(String("fx_top"), true);
  EXPECT_FLOAT_EQ(model->GetNode(kFxTop)->GetScale().z, 1.0f);
  car->SetNodeVisible(String("no_such_node"), false);  // no effect
}

TEST_F(CarVisualTest, LightsShowAndHideTheGlows) {
  auto car = MakeCar(false);
  scene::Model* model = car->GetModel();
  car->SetLightsEnabled(false);
  EXPECT_EQ(model->FindMeshSlot(String("glows_brakelights"))->visible, 0);
  EXPECT_FLOAT_EQ(model->GetNode(kFrontGlow)->GetScale().x, 0.0001f);
  // A frame decides about the brake glow anew. Running one here shows that it does not bring back
  // what SetLightsEnabled has just hidden, and the frame after the lights come on shows the
  // opposite case.
  car->Update();
  EXPECT_EQ(model->FindMeshSlot(String("glows_brakelights"))->visible, 0) << "no braking, lights off";
  car->SetLightsEnabled(true);
  car->Update();
  EXPECT_EQ(model->FindMeshSlot(String("glows_brakelights"))->visible, 1);
  // Wreck visuals: the glows follow the lights; an un-wreck shows both whatever the lights.
  car->SetLightsEnabled(false);
  car->SetWrecked(true);
  EXPECT_FLOAT_EQ(model->GetNode(kFrontGlow)->GetScale().x, 0.0001f);
  car->SetWrecked(false);
  EXPECT_EQ(model->FindMeshSlot(String("glows_brakelights"))->visible, 1);
  EXPECT_FLOAT_EQ(model->GetNode(kFrontGlow)->GetScale().x, 1.0f);
}

TEST_F(CarVisualTest, WreckVisualsOfAnInvincibleCarChangeNothing) {
  auto car = MakeCar(false);
  car->SetInvincible(true);
  car->SetWrecked(true);
  EXPECT_FALSE(car->IsWrecked());
  EXPECT_FALSE(car->GetGlass()->IsBroken());
  // The same car is wrecked again once it can be harmed. This shows that the refused wreck left no
  // state behind that would make the second call look like a repeat.
  car->SetInvincible(false);
  car->SetWrecked(true);
  EXPECT_TRUE(car->IsWrecked());
  EXPECT_TRUE(car->GetGlass()->IsBroken());
}

// The wheel rays see the road only while the car drives itself; while a stunt moves it they see
// the traffic cars too (group 2 with mask 1, or 0x51).
TEST_F(CarVisualTest, DrivingActiveChoosesWhatTheWheelRaysSee) {
  auto car = MakeCar(false);
  ASSERT_NE(car->GetBody(), nullptr);
  car->SetDrivingActive(false);
  EXPECT_FALSE(car->IsDrivingActive());
  EXPECT_EQ(car->GetBody()->GetRayGroup(), 2);
  // 0x51 is bits 0, 4 and 6. It contains the driving car's mask of 1, so the wheel rays go on
  // seeing the road during a stunt and see more groups besides.
  EXPECT_EQ(car->GetBody()->GetRayMask(), 0x51);
  car->SetDrivingActive(true);
  EXPECT_TRUE(car->IsDrivingActive());
  EXPECT_EQ(car->GetBody()->GetRayGroup(), 2);
  EXPECT_EQ(car->GetBody()->GetRayMask(), 1);
}

// The sound set hears of tyres losing grip (by each axle's own limit), of the frame of a
// takedown, and of the engine's revolutions and the throttle the body gets.
TEST_F(CarVisualTest, TheSoundInputTellsOfLostGripTakedownsAndTheEngine) {
  auto car = MakeCar(false);
  car->SetThrottleInput(1.0f);
  // The engine's revolutions and the throttle reach the body through the car's frames, so a few
  // have to run before the sound input is read.
  track.Run(*car, 5);
  CarSoundInput input = car->MakeSoundInput(20);
  EXPECT_FALSE(input.isScrubbing) << "every tyre grips on the road";
  EXPECT_FALSE(input.takedownFrame);
  EXPECT_GT(input.bodyValue, 0.0f) << "the engine's revolutions";
  EXPECT_GT(input.extraValue, 0.0f) << "full throttle handed on to the body";

  struct SkidCase {
    int32_t wheel;
    float skid;
    bool scrubbing;
  };
  // A wheel's skid value is 1 with full grip and falls as it slips. Each pair of cases brackets
  // one axle's limit: for wheels 0 and 1 it lies between 0.34 and 0.36, for wheels 2 and 3 between
  // 0.69 and 0.71. A value of 0.5 would thus be grip at wheel 0 but scrubbing at wheel 2.
  const SkidCase cases[] = {{0, 0.34f, true}, {1, 0.36f, false}, {2, 0.69f, true}, {3, 0.71f, false}};
  for (const SkidCase& c : cases) {
    SCOPED_TRACE(c.wheel);
    // Every wheel is set back to full grip first, because one slipping wheel is enough to report
    // scrubbing and the case before has left its own value behind.
    for (uint32_t i = 0; i < 4; ++i) car->GetBody()->GetWheel(i)->skid = 1.0f;
    car->GetBody()->GetWheel(static_cast<uint32_t>(c.wheel))->skid = c.skid;
    EXPECT_EQ(car->MakeSoundInput(20).isScrubbing, c.scrubbing);
  }
  for (uint32_t i = 0; i < 4; ++i) car->GetBody()->GetWheel(i)->skid = 1.0f;

  car->PlayTakedownVoice();
  EXPECT_TRUE(car->MakeSoundInput(20).takedownFrame);
  car->SetDrivingActive(false);
  EXPECT_FALSE(car->MakeSoundInput(20).takedownFrame) << "only while driving";
  // Driving is switched on again before the two frames run. The false result after them then comes
  // from the frames that passed and not from the driving flag, which hides the takedown by itself.
  car->SetDrivingActive(true);
  track.Run(*car, 2);
  EXPECT_FALSE(car->MakeSoundInput(20).takedownFrame) << "frames later";
}

// The engine sound is fed only while the audio engine can be heard: with the running engine's
// master gain at 0 (the "nosound" setting) the set is left alone, a fading grind loop stays put.
TEST_F(CarVisualTest, TheEngineSoundIsFedOnlyWhileTheMasterGainIsAboveZero) {
  SoundMgr sounds;
  wux::WuxEngine* engine = sounds.GetEngine();
  ASSERT_NE(engine, nullptr);
  auto car = MakeCar(false);
  car->SetSoundEnabled(true);
  ASSERT_NE(car->GetSoundSet(), nullptr);
  track.level.SetFocusedCar(car.get());  // the set follows only the focused car
  for (float master : {0.0f, 1.0f}) {
    SCOPED_TRACE(master);
    engine->SetMasterGain(master, 0.0f);
    ASSERT_EQ(engine->GetMasterGain(), master);
    // Puts the grind loop at full level and then lets it fade, anew for each gain. One feed must
    // lower the level below 1 if it reaches the sound set, so an unchanged level shows that the
    // set was left alone.
    car->GetSoundSet()->SetGrindLevel(1.0f);
    car->GetSoundSet()->EndGrind();
    car->FeedEngineSound(20);
    EXPECT_EQ(car->GetSoundSet()->GetGrindLevel() < 1.0f, master > 0.0f);
  }
  // The level outlives this car, so its focus is cleared before the car is destroyed and no
  // pointer to a dead car stays in it.
  track.level.SetFocusedCar(nullptr);
  car.reset();
}

// A wreck stops the traffic's pass-by sound; the wreck an invincible car shrugs off does not.
TEST_F(CarVisualTest, AWreckStopsThePassBySound) {
  wux::testing::SoundPackText pack;
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="sfx"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  pack.sounds.elements = {R"(<sound label="sfx_passby" group="sfx" filename="sfx_passby.ogg" format="ogg"/>)"};
  const std::string bytes = wux::testing::WriteSoundPack(pack);
  // The pack is put into the model folder under the name "soundpack" before LoadSoundPack runs,
  // which is how the sound label used below becomes known.
  models.Add("soundpack", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  wux::testing::FakeEngineLog log;
  // The fake engine is installed before the sound manager is created, and the inner block destroys
  // the manager before the fake is uninstalled. The manager thus spends its whole life on the fake
  // engine, and the log outlives both.
  wux::testing::FakeEngine::Install(&log);
  {
    SoundMgr sounds;
    sounds.LoadSoundPack();
    const String passBy("sfx_passby");
    for (bool invincible : {true, false}) {
      SCOPED_TRACE(invincible ? "invincible" : "wrecked");
      auto car = MakeCar(false);
      sounds.PlaySound(passBy, {}, 0);
      ASSERT_TRUE(sounds.IsEventPlaying(passBy));
      car->SetInvincible(invincible);
      car->SetWrecked(true);
      EXPECT_EQ(car->IsWrecked(), !invincible);
      EXPECT_EQ(sounds.IsEventPlaying(passBy), invincible);
      // In the invincible case the sound is still playing here. Without this stop it would run on
      // into the next case, whose check that it plays would then prove nothing about the new
      // PlaySound call.
      sounds.StopEvent(passBy, 0);
    }
  }
  wux::testing::FakeEngine::Uninstall();
}

// A point in car space seen in the world through a transform with a scale.
math::Vec3 Apply(const math::Vec3& position, const math::Quaternion& rotation, const math::Vec3& scale,
                 const math::Vec3& local) {
  return math::Matrix4::FromTransform(position, rotation, scale).TransformPoint(local);
}

TEST(CarMirrorTest, TheMirroredCopyReflectsTheCarsPointsThroughThePlane) {
  struct Case {
    const char* why;
    math::Vec3 normal;
    float d;
  };
  // Makes the tilted normal a unit vector, since 0 + 0.5 + 0.5 = 1. The reflection formula below
  // holds only for a normal of length 1.
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {"the road at height 0", {0, 0, 1}, 0.0f},
      {"the road at height 2", {0, 0, 1}, -2.0f},
      {"a plane tilted about the x axis", {0, s, s}, -0.5f},
  };
  const math::Vec3 carPosition{3.0f, -7.0f, 1.2f};
  const math::Quaternion carRotation = math::Quaternion::Normalized({0.1f, -0.2f, 0.3f, 0.9f});
  // The first point is the car's origin and tests the position alone, the next three lie on one
  // axis each, and the last has a share of all three. An error in a single axis therefore shows
  // up.
  const math::Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1.5f}, {-0.7f, 1.1f, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CarPlane plane;
    plane.normal = c.normal;
    plane.d = c.d;
    math::Vec3 position;
    math::Quaternion rotation;
    CarVisualEntity::MirrorThroughPlane(plane, carPosition, carRotation, &position, &rotation);
    for (const math::Vec3& local : points) {
      const math::Vec3 world = Apply(carPosition, carRotation, {1, 1, 1}, local);
      // The bracket is the point's signed distance from the plane. For the road at height 2, d is
      // -2: the car's origin at z = 1.2 has the distance -0.8 and lands at 1.2 + 1.6 = 2.8, as far
      // above the road as it was below.
      const math::Vec3 reflected = world - c.normal * (2.0f * (math::Dot(c.normal, world) + c.d));
      // A reflection swaps left and right handedness, which no rotation can do. The position and
      // rotation from MirrorThroughPlane are therefore correct only together with a scale of -1 on
      // the local z axis, and whoever draws the copy has to apply that scale.
      const math::Vec3 copy = Apply(position, rotation, {1, 1, -1}, local);
      EXPECT_NEAR(copy.x, reflected.x, 1e-4f);
      EXPECT_NEAR(copy.y, reflected.y, 1e-4f);
      EXPECT_NEAR(copy.z, reflected.z, 1e-4f);
    }
  }
}

// Out of a movie the car drives again from where its model stands, and its model is drawn there
// at once, not at the origin where the sync puts the model's nodes back at rest.
TEST_F(CarVisualTest, DrivingAgainKeepsTheModelUnderTheCar) {
  auto car = MakeCar(false);
  car->SetDrivingActive(false);
  const math::Vec3 standing = car->GetPosition();
  // The car must stand well away from the origin, or a model left at the origin would pass the
  // distance checks below.
  ASSERT_GT(standing.Length(), 1.0f);
  car->SetDrivingActiveAndSync(true);
  EXPECT_LT((car->GetPosition() - standing).Length(), 1e-4f) << "the car node stood where the car stands";
  EXPECT_LT((car->GetModel()->GetNode(0)->GetWorldPosition() - standing).Length(), 1e-4f);
}

TEST_F(CarVisualTest, SpinBonesTurnOncePerThreeUnitsWhileNotDriving) {
  auto car = MakeCar(false);
  car->SetDrivingActive(false);
  // 7.5 m/s for 20 ms frames: 0.15 m a frame, a twentieth of a turn.
  car->GetRigidBody()->SetLinearVelocity({0.0f, -7.5f, 0.0f});
  const float progress = car->GetTrackProgress();
  car->Update();
  EXPECT_NEAR(car->GetWheelSpinAngle(), 2.0f * math::kPi * 0.05f, 1e-4f);
  EXPECT_EQ(car->GetTrackProgress(), progress) << "the driving update does not run";
  // The bone turns about its x axis by the negative of the stored angle, so the angle itself grows
  // while the car moves forward.
  const math::Quaternion expected = math::Quaternion::FromAxisAngle({1, 0, 0}, -car->GetWheelSpinAngle());
  const math::Quaternion spin = car->GetModel()->GetNode(kSpinBR)->GetRotation();
  EXPECT_NEAR(spin.x, expected.x, 1e-5f);
  EXPECT_NEAR(spin.w, expected.w, 1e-5f);
  for (int i = 0; i < 19; ++i) car->Update();
  // Twenty frames of 0.15 m make 3 m, one full turn. Rounding may leave the angle just below a
  // full turn, where fmod would return nearly 2 pi, so the small addition lifts it over the edge
  // and the remainder comes out close to 0.
  EXPECT_NEAR(std::fmod(car->GetWheelSpinAngle() + 1e-4f, 2.0f * math::kPi), 0.0f, 1e-3f) << "one turn in 3 m";
}

// Once the quest has ended, a car still in its nitro stops it (and its drafting); while the quest
// runs the nitro goes on.
TEST_F(CarVisualTest, TheEndOfTheQuestStopsTheNitro) {
  for (bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "the quest ended" : "the quest runs");
    auto car = MakeCar(false);
    // The link belongs to the fixture and is shared by both passes, so the quest is set running
    // again before the nitro starts. The first frame brings the ladder up, and the flag set after
    // it is then the one thing that differs in the second frame.
    link.missionEnded = false;
    car->AddNitro(100.0f, true);
    car->StartNitro();
    car->Update();
    ASSERT_TRUE(car->IsNitroActive());
    ASSERT_TRUE(car->GetNitroLadder()->IsActive());
    link.missionEnded = ended;
    car->Update();
    EXPECT_EQ(car->IsNitroActive(), !ended);
    EXPECT_FALSE(car->IsDrafting());
  }
}

// The boss's nitro, started as its controller takes its car, drains with the car's own frames at
// the consumption rate, as the player's does.
TEST_F(CarVisualTest, TheBossNitroDrainsWithItsFrames) {
  // Sets the application's step to 20000 microseconds, the 20 ms a frame that the expected drain
  // is worked out with.
  track.application.SetStepUs(20000);
  link.params["NitroConsumption"] = 20.0f;
  auto car = MakeCar(false);
  BossInputController boss(nullptr, AiInputParams{});
  boss.AttachRacer(car.get());
  ASSERT_TRUE(car->IsNitroActive()) << "the fight starts the boss's nitro";
  const float full = car->GetNitroAmount();
  // The ten frames use up 4 units, so more than 10 at the start keeps the tank from running empty,
  // which would cut the drain short.
  ASSERT_GT(full, 10.0f);
  car->Update();  // the ladder climbs to its first level in the car's first frame
  ASSERT_TRUE(car->GetNitroLadder()->IsActive());
  EXPECT_FLOAT_EQ(car->GetNitroAmount(), full);
  for (int frame = 0; frame < 10; ++frame) car->Update();
  // 20 a second is 0.02 a millisecond, so 0.4 for a frame of 20 ms and 4 for ten frames. The frame
  // before the loop is not counted, as it drained nothing.
  EXPECT_NEAR(car->GetNitroAmount(), full - 20.0f * 0.001f * 20.0f * 10.0f, 1e-3)
      << "ten frames of 20 ms at 20 a second";
}

// The debug settings' endless nitro fills an empty tank and starts the nitro from a car's own frame,
// with no nitro running before.
TEST_F(CarVisualTest, EndlessNitroOfTheDebugSettingsStartsTheNitro) {
  // The debug settings are global and not part of the car. They are reset at the start of each
  // pass and once more after the loop, so the flag does not leak into the next pass or into other
  // tests.
  for (bool endless : {false, true}) {
    SCOPED_TRACE(endless ? "endless nitro" : "no debug settings");
    ::DebugSettings::Reset();
    if (endless) {
      ::DebugSettings::SetEnabled(true);
      (*::DebugSettings::GetFlags())[kDebugInfiniteNitro] = 1;
    }
    auto car = MakeCar(false);
    ASSERT_FALSE(car->GetNitroLadder()->IsActive());
    car->Update();
    EXPECT_EQ(car->IsNitroActive(), endless);
    EXPECT_NEAR(car->GetNitroAmount(), endless ? car->GetNitroCapacity() : 0.0, 1e-3);
  }
  ::DebugSettings::Reset();
}

TEST_F(CarVisualTest, TopNodeKeepsItsEntity) {
  auto car = MakeCar(true);
  // The marker lives on the stack, so the car may refer to it but must not delete it.
  orlet::Entity marker(nullptr);
  car->AttachToTopNode(nullptr);
  EXPECT_EQ(car->GetTopAttached(), nullptr);
  car->AttachToTopNode(&marker);
  EXPECT_EQ(car->GetTopAttached(), &marker);
  auto def = MakeDef("bare.mdl");
  car->ApplyVisualDef(def.get());
  EXPECT_EQ(car->GetTopAttached(), nullptr) << "the old model's node is gone";
  car->AttachToTopNode(&marker);
  EXPECT_EQ(car->GetTopAttached(), nullptr) << "a model without fx_top keeps nothing";
}

TEST_F(CarVisualTest, TrailsOnlyForCompletePairsAndOnlyTheCarsOwn) {
  TrailMgr trails;
  auto car = MakeCar(false);
  orlet::DataEntity trailDef(nullptr);
  auto def = MakeDef("car.mdl");
  def->trailData = &trailDef;
  car->ApplyVisualDef(def.get());
  ASSERT_EQ(car->GetTrails().size(), 2u) << "trail_start_R has no end";
  EXPECT_EQ(car->GetTrails()[0], nullptr) << "allocated on first use";
  // Fill the manager but one slot: the first pair gets it, the second waits for the next frame.
  std::vector<TrailMgr::Trail*> others;
  // Takes one trail fewer than the manager holds. The car needs two, so its first pair gets the
  // last slot and the second pair stays null without disturbing the first.
  for (size_t i = 0; i + 1 < TrailMgr::kTrailCount; ++i) others.push_back(trails.AllocTrail());
  car->UpdateTrails();
  EXPECT_NE(car->GetTrails()[0], nullptr);
  EXPECT_EQ(car->GetTrails()[1], nullptr);
  trails.FreeTrail(others.back(), 0);
  car->UpdateTrails();
  EXPECT_NE(car->GetTrails()[1], nullptr);
  // A wreck frees this car's trails only.
  car->SetWrecked(true);
  EXPECT_EQ(car->GetTrails()[0], nullptr);
  EXPECT_EQ(car->GetTrails()[1], nullptr);
  // The car gave back two slots, so exactly two more trails can be taken. Had the wreck freed the
  // trails of others as well, the third call would succeed.
  EXPECT_NE(trails.AllocTrail(), nullptr);
  EXPECT_NE(trails.AllocTrail(), nullptr);
  EXPECT_EQ(trails.AllocTrail(), nullptr) << "the other trails are still held";
}

TEST_F(CarVisualTest, TrailsTakeTheLookOfTheirTrailRecord) {
  TrailMgr trails;
  level_test::RecordFixture records;
  render_test::RenderClasses(records.library);
  render_test::TrailRecord look;
  look.colour1 = std::vector<float>{255, 128, 0, 255};
  look.redFade = 2.0f;
  look.lengthReductionSpeed = 7.0f;
  level_test::FolderWriter top("Top");
  top.AddEntity("TrailDef", render_test::WriteTrail("look", look));
  ASSERT_TRUE(records.Load(top));
  TrailDef* record = records.FindAs<TrailDef>("look");
  ASSERT_NE(record, nullptr);
  struct Case {
    const char* why;
    orlet::DataEntity* trailData;
    uint32_t colour;
    float retract;
  };
  // A data entity that is not a trail record. It is a valid pointer, so the car has to look at the
  // entity's type and not merely test for null before it reads a look from it.
  orlet::DataEntity plain(nullptr);
  const Case cases[] = {
      {"a trail record gives its look", record, 0xFFFF8000u, 7.0f},
      {"another record keeps the defaults", &plain, TrailMgr::TrailParams().colourA, TrailMgr::TrailParams().retractSpeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto car = MakeCar(false);
    auto def = MakeDef("car.mdl");
    def->trailData = c.trailData;
    car->ApplyVisualDef(def.get());
    car->UpdateTrails();
    ASSERT_FALSE(car->GetTrails().empty());
    ASSERT_NE(car->GetTrails()[0], nullptr);
    EXPECT_EQ(car->GetTrails()[0]->GetParams().colourA, c.colour);
    EXPECT_EQ(car->GetTrails()[0]->GetParams().retractSpeed, c.retract);
    if (c.trailData == record) {
      EXPECT_EQ(car->GetTrails()[0]->GetParams().fadeRed, 2.0f);
    }
    // The definition is declared after the car and would be destroyed first at the end of the
    // pass. The reset lets the car go while its definition still exists.
    car.reset();
  }
}

}  // namespace
}  // namespace kovo::cars::test
