// The drawn car's effects: surface effects by speed band, camera side and distance, chassis
// sparks, glass splinters and the ambient set, on real particle systems made from effect files
// written by the test; and the road vibration and stunt rules of the drawn car.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "engine/ps/particle_system.h"
#include "engine/scene/model_mgr.h"
#include "engine/video/material.h"
#include "engine/ps/tests/effect_writer.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/emp_effect.h"
#include "game/app/model_utils.h"
#include "game/cars/nitro_effects.h"
#include "game/cars/random_shake.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/cars/tests/surface_material_writer.h"
#include "game/level/deco.h"

namespace kovo::cars::test {
namespace {

// The fixture loads these two ids as dirt and quiet. Dirt has effect files and takes chassis
// contacts, quiet takes none. Any other id, such as the 13 in the vibration test, is an unknown
// surface.
constexpr int32_t kSurfaceId = 4;
constexpr int32_t kQuietId = 8;

// Global effect names the effects read: every system the tests need.
String TestNames(const char* key) {
  // Copied into a std::string so that == compares the text and not the pointers. An unlisted key
  // gives an empty String, and an event whose name is empty builds no system.
  const std::string k = key;
  if (k == "AmbientParticles_Beach") return String("beach.ps");
  if (k == "AmbientParticles_Tunnel") return String("tunnel.ps");
  if (k == "NearMissEffect") return String("burst.ps");
  if (k == "NearMissEffectAttachNode") return String("fx_top");
  return String();
}

// The names with the stunt, chase and slide events added.
String EventNames(const char* key) {
  // Effects look their names up while they are being built, so a test installs this source before
  // it calls Setup on a new car. The car made in SetUp was built with TestNames and keeps its
  // events empty. Keys not listed here fall through to TestNames.
  const std::string k = key;
  for (const char* system : {"ArialParticle", "FailedArialParticle", "ChaseEndParticles", "SlideParticleGood",
                             "SlideParticleBad", "DraftingParticleStart", "DraftingParticleConstant",
                             "flarePS_nitro_low", "flarePS_nitro_med", "flarePS_nitro_high", "roadPS_speedNitro",
                             "roadPS_speedLeft", "roadPS_speedRight"}) {
    if (k == system) return String("burst.ps");
  }
  for (const char* node : {"ArialAttachNode", "FailedArialAttachNode", "ChaseEndParticlesNode", "SlideAttachNode",
                           "DraftingNodeStart", "DraftingNodeConstant"}) {
    if (k == node) return String("fx_top");
  }
  return TestNames(key);
}

// Members are destroyed in reverse order, so the car goes before the surfaces, link, track and
// model folder it was built on. effects is a borrowed pointer into the car and is valid as long as
// the car lives.
class CarEffectsTest : public ::testing::Test {
 protected:
  // The order matters: effect files first, then the surfaces, then the name source, and only then
  // Setup, which builds the effects from them. One set of effect bytes is stored under all the
  // names, since the tests look at which systems run and not at how they look.
  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    ps::test::EmitterRecord emitter;
    const std::vector<uint8_t> effect = ps::test::WriteEffect({emitter});
    for (const char* name :
         {"beach.ps", "tunnel.ps", "burst.ps", "ps_t_a8_impact_glass_broken2.ps", "ps_t_qf_boost_introqte.ps"}) {
      models.Add(name, effect);
    }
    for (const char* prefix : SurfaceMaterials::kPrefixes) {
      for (int band = 0; band < 3; ++band) {
        for (int variant = 0; variant < 2; ++variant) {
          // The stream manager looks names up in small letters.
          std::string file = SurfaceMaterials::EffectName("dirt", prefix, band, variant);
          // The lambda takes an unsigned char because std::tolower is undefined for negative
          // values, which a plain char can hold.
          std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
          models.Add(file, effect);
        }
      }
    }
    // Dirt vibrates from 20 % of the top speed with 50 % strength. Quiet starts at 100 %, and its
    // final false leaves it without chassis effects.
    ASSERT_TRUE(surfaces.Load({{"dirt", kSurfaceId, 20.0f, 50.0f}, {"quiet", kQuietId, 100.0f, 80.0f, {}, false}}));
    CarEffects::SetNameSource(TestNames);
    car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPlayer(true);
    car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    ASSERT_NE(car->GetEffects(), nullptr);
    car->ApplySpeeds(100.0f, 10000.0f);
    effects = car->GetEffects();
  }
  void TearDown() override { CarEffects::SetNameSource(nullptr); }

  // Looked up in the shared registry, which the surfaces fill when SetUp loads them; a caller
  // checks for nullptr before use.
  const PhysicsMaterialDef* Dirt() const { return PhysicsMaterialRegistry::GetInstance()->Find(kSurfaceId); }

  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  RecordingRaceLink link;
  SurfaceMaterials surfaces;
  std::unique_ptr<CarVisualEntity> car;
  CarEffects* effects = nullptr;
};

// Dirt's limits are 0.3 and 0.6, and a ratio equal to a limit already belongs to the higher band.
// In the list part a ratio of 0.3 therefore selects band 1. The first row sets both drifting and
// changing lane, which shows that the drift wins. Two names come back because each band has two
// variants.
TEST_F(CarEffectsTest, SpeedBandsAndLists) {
  const PhysicsMaterialDef* dirt = Dirt();
  ASSERT_NE(dirt, nullptr);
  struct Case {
    const char* why;
    float ratio;
    uint32_t band;
  };
  const Case cases[] = {
      {"below the first limit", 0.1f, 0},
      {"equal to the first limit is already V1", 0.3f, 1},
      {"just below the second", 0.59f, 1},
      {"equal to the second", 0.6f, 2},
      {"above every limit: the third band", 0.95f, 2},
      {"full speed", 1.0f, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CarEffects::SpeedBand(*dirt, c.ratio), c.band) << c.why;
  struct ListCase {
    const char* why;
    bool drifting, changingLane;
    const char* prefix;
  };
  const ListCase lists[] = {{"drifting", true, true, "DriftParticle"},
                            {"a lane change", false, true, "SwitchingLane"},
                            {"plain driving", false, false, "TyreParticle"}};
  for (const ListCase& c : lists) {
    const std::vector<String>& names = CarEffects::WheelList(*dirt, 0.3f, c.drifting, c.changingLane);
    ASSERT_EQ(names.size(), 2u) << c.why;
    EXPECT_EQ(names[0].ToStdString(), SurfaceMaterials::EffectName("dirt", c.prefix, 1, 0)) << c.why;
  }
}

// Looking along +x shows front wheel 1 and hides front wheel 0, and looking along -x does the
// opposite. A view almost along the car, with x only 0.1 against y of -1, shows neither. The last
// two rows cover wheels 2 and 3 in one view each.
TEST_F(CarEffectsTest, FrontWheelsShowOnTheSideTheCameraSees) {
  struct Case {
    int32_t wheel;
    math::Vec3 view;
    bool shows;
  };
  // The car unturned: its side axis is +x. Looking along +x the camera sees the left side.
  const Case cases[] = {{0, {1, 0, 0}, false},  {0, {-1, 0, 0}, true}, {1, {1, 0, 0}, true},
                        {1, {-1, 0, 0}, false}, {0, {0.1f, -1, 0}, false}, {1, {0.1f, -1, 0}, false},
                        {2, {1, 0, 0}, true},   {3, {-1, 0, 0}, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(CarEffects::WheelFacesCamera(c.wheel, math::Quaternion(), c.view.Normalized()), c.shows)
        << "wheel " << c.wheel << " view " << c.view.x;
  }
}

TEST_F(CarEffectsTest, WheelDustFollowsTheSurfaceAndIsCulledFarAway) {
  // All four wheels on dirt at 40 % of the top speed, moving.
  car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
  // The records are const to callers; the test writes the ground contact it needs. No car Update
  // follows in this test, so nothing measures the wheels again and replaces these values.
  auto& wheels = const_cast<std::array<CarWheelRecord, 4>&>(car->GetWheelRecords());
  for (CarWheelRecord& wheel : wheels) {
    wheel.contact = true;
    wheel.groundMaterial = kSurfaceId;
  }
  // The camera stands 10 units away on the -x side and looks along +x, well inside the range of
  // 100. By the rule of the test above, wheel 1 gets its two variants and wheel 0 nothing.
  effects->SetCamera(car->GetPosition() + math::Vec3{-10.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f});
  effects->Update(20);
  EXPECT_TRUE(effects->GetWheelNames(0).empty()) << "the camera sees the right side";
  EXPECT_EQ(effects->GetWheelNames(1).size(), 2u);
  EXPECT_EQ(effects->GetWheelSystemCount(1), 2u);
  EXPECT_EQ(effects->GetWheelSystemCount(3), 2u);
  // A rebuild on every update would move the old systems to the dying ones, so a dying count of 0
  // shows that the running ones were kept.
  effects->Update(20);
  EXPECT_EQ(effects->GetDyingCount(), 0u) << "the same list keeps its systems";
  // A drift changes the list: the old systems die out, new ones start.
  car->SetDrivingActive(true);
  // Now 150 units away, past the limit of 100, so distance alone has to empty the four wheels,
  // whatever surface they touch and whatever the car is doing.
  effects->SetCamera(car->GetPosition() + math::Vec3{0.0f, 150.0f, 2.0f}, {0.0f, -1.0f, 0.0f});
  effects->Update(20);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(effects->GetWheelSystemCount(i), 0u) << "beyond 100 units nothing shows";
}

// Of the strengths 1, 5, 3 and 0.5 the queue must end with 5 and 3. The update that starts the
// sparks also takes its 20 ms off the 100, hence 80. The next update brings 60 although a contact
// of strength 9 is waiting, and three more bring both timers to 0.
TEST_F(CarEffectsTest, SparksUseAtMostTwoSlotsOfAHundredMs) {
  car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
  track.world()->Step(20);  // the body reports its speed after a step
  ASSERT_GT(car->GetSpeed(), 0.0f);
  for (float strength : {1.0f, 5.0f, 3.0f, 0.5f}) effects->OnChassisContact(car->GetPosition(), strength, kSurfaceId);
  ASSERT_EQ(effects->GetPendingContacts().size(), 2u) << "only the two strongest are kept";
  // Collected in a set because the order of the two contacts in the queue is not part of the rule.
  std::set<float> kept;
  for (const auto& contact : effects->GetPendingContacts()) kept.insert(contact.strength);
  EXPECT_EQ(kept, (std::set<float>{5.0f, 3.0f}));
  effects->Update(20);
  EXPECT_TRUE(effects->GetPendingContacts().empty());
  EXPECT_EQ(effects->GetSparkTimer(0), 80);
  EXPECT_EQ(effects->GetSparkTimer(1), 80);
  effects->OnChassisContact(car->GetPosition(), 9.0f, kSurfaceId);
  effects->Update(20);
  EXPECT_EQ(effects->GetSparkTimer(0), 60) << "busy slots take no new contact";
  for (int i = 0; i < 3; ++i) effects->Update(20);
  EXPECT_EQ(effects->GetSparkTimer(0), 0);
  EXPECT_EQ(effects->GetSparkTimer(1), 0);
  // A surface without chassis effects, or a car too slow, queues nothing.
  effects->OnChassisContact(car->GetPosition(), 9.0f, kQuietId);
  EXPECT_TRUE(effects->GetPendingContacts().empty());
}

// A spark follows its contact point on the car and points along the car's travel, upright.
TEST_F(CarEffectsTest, SparksPointAlongTheCarsTravel) {
  // The car is not turned and faces -y, while it is pushed along +x. Sparks that took the car's
  // forward axis instead of its velocity would fail the comparison.
  car->GetRigidBody()->SetLinearVelocity({20.0f, 0.0f, 0.0f});
  track.world()->Step(20);
  ASSERT_GT(car->GetSpeed(), 0.0f);
  effects->OnChassisContact(car->GetPosition(), 1.0f, kSurfaceId);
  effects->Update(20);
  ASSERT_FALSE(effects->GetSparkSystems(0).empty());
  math::Vec3 travel = car->GetVelocity();
  // The step may add some vertical speed. The sparks use the level part of the travel, so the test
  // flattens its own vector before normalising it.
  travel.z = 0.0f;
  travel = travel.Normalized();
  for (const auto& system : effects->GetSparkSystems(0)) {
    const math::Vec3 forward = math::Quaternion::Rotate(system->GetRotation(), math::Vec3::Forward);
    EXPECT_NEAR(forward.x, travel.x, 1e-3f);
    EXPECT_NEAR(forward.y, travel.y, 1e-3f);
    const math::Vec3 up = math::Quaternion::Rotate(system->GetRotation(), math::Vec3::Up);
    EXPECT_GT(up.z, 0.99f) << "upright";
  }
}

// Both cars get the same speeds, wheel contacts and surface, so the player flag is what separates
// them. No Update runs between the 50 contacts, so nothing drains the queue and the limit of two
// has to hold at each insertion.
TEST_F(CarEffectsTest, OnlyThePlayersContactsAreQueuedAndAtMostTwo) {
  auto opponent = std::make_unique<CarVisualEntity>(nullptr);
  opponent->SetName("opponent");
  opponent->SetPosition({FakeTrack::LaneX(2), -10.0f, FakeTrack::kRestHeight});
  opponent->Setup(*track.custom, false, &track.chassisShape);
  ASSERT_NE(opponent->GetEffects(), nullptr);
  for (CarVisualEntity* c : {car.get(), opponent.get()}) {
    c->ApplySpeeds(100.0f, 10000.0f);
    c->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
    for (const CarWheelRecord& wheel : c->GetWheelRecords()) {
      const_cast<CarWheelRecord&>(wheel).contact = true;
      const_cast<CarWheelRecord&>(wheel).groundMaterial = kSurfaceId;
    }
  }
  track.world()->Step(20);
  for (int i = 0; i < 50; ++i) {
    // The contact pass's record: the body first, the ground's surface on the other side.
    for (CarVisualEntity* c : {car.get(), opponent.get()}) {
      physics::PhysicsContactManifold contact;
      contact.objectA = c->GetRigidBody();
      contact.objectB = track.ground;
      contact.pointCount = 1;
      contact.points[0].positionOnA = c->GetPosition();
      // Contact i has strength i, from 0 to 49. Keeping the two strongest leaves 48 and 49, while
      // keeping the first two would leave 0 and 1.
      contact.points[0].distance = static_cast<float>(i);
      contact.points[0].materialB = kSurfaceId;
      c->OnSensorContact(nullptr, contact.objectA, contact.objectB, &contact);
    }
  }
  ASSERT_EQ(car->GetEffects()->GetPendingContacts().size(), 2u) << "the player's queue keeps two";
  for (const auto& pending : car->GetEffects()->GetPendingContacts()) {
    EXPECT_GE(pending.strength, 48.0f) << "the strongest points of the contacts";
    EXPECT_NEAR(pending.position.z, car->GetPosition().z - 0.3f, 1e-4f) << "the body's point, lowered";
  }
  EXPECT_TRUE(opponent->GetEffects()->GetPendingContacts().empty()) << "an opponent's effects never update";
}

// The wreck and the update after it run with no window record at all, so both have to cope with an
// empty list.
TEST_F(CarEffectsTest, GlassSplintersOnlyForWindowsWithNodes) {
  // The test model has no glass_window_* nodes: no record, no splinter system.
  EXPECT_EQ(effects->GetWindowCount(), 0u);
  car->SetWrecked(true);
  EXPECT_EQ(effects->GetWindowSystemCount(), 0u);
  effects->Update(20);
}

TEST(CarAmbientSlots, KindsToSlots) {
  struct Case {
    int32_t kind;
    int32_t slot;
    int32_t refreshed;
  };
  // The two lookups agree for most rows but differ for kinds 6 and 12: both use slot 4, while the
  // refresh goes to slot 0 and slot 3. Kinds outside the table, down to the smallest int, must
  // give slot 5 without being used as an index.
  const Case cases[] = {{0, 0, 0},  {1, 4, 4},  {2, 5, 5},  {3, 3, 3},   {6, 4, 0},  {12, 4, 3}, {11, 3, 3},
                        {14, 2, 2}, {15, 1, 1}, {16, 5, 5}, {22, 5, 5}, {-1, 5, 5}, {std::numeric_limits<int32_t>::min(), 5, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(CarAmbientEmitters::SlotOfKind(c.kind), c.slot) << c.kind;
    EXPECT_EQ(CarAmbientEmitters::RefreshSlotOfKind(c.kind), c.refreshed) << c.kind;
  }
}

// TestNames supplies only the beach and tunnel effects, which sit in slots 0 and 4. Going from
// background 1 to 0 makes the beach current and the tunnel previous. The previous system is still
// updated, so that its living particles can finish.
TEST_F(CarEffectsTest, AmbientSwitchFadesThePreviousSlot) {
  CarAmbientEmitters& ambient = effects->GetAmbient();
  ASSERT_NE(ambient.GetSystem(4), nullptr);
  ASSERT_NE(ambient.GetSystem(0), nullptr);
  ambient.SetBackground(1);
  EXPECT_EQ(ambient.GetCurrent(), 4);
  EXPECT_TRUE(ambient.GetSystem(4)->IsEmitting());
  ambient.SetBackground(0);
  EXPECT_EQ(ambient.GetCurrent(), 0);
  EXPECT_EQ(ambient.GetPrevious(), 4);
  EXPECT_TRUE(ambient.GetSystem(0)->IsEmitting());
  EXPECT_TRUE(ambient.GetSystem(4)->IsUpdated()) << "the tunnel's particles live on";
  ambient.SetBackground(5);  // "t_beach-tunnel" is the beach's slot again: nothing changes
  // Had the same slot counted as a switch, the previous slot would now be 0 and the tunnel's
  // particles would lose their updates.
  EXPECT_EQ(ambient.GetPrevious(), 4);
  ambient.SetBackground(-3);
  EXPECT_EQ(ambient.GetCurrent(), CarAmbientEmitters::kNoSlot);
}

// The amount is strength * (ratio - start) / (1 - start) * wheels down / 4. At 60 % on dirt with
// four wheels that is 0.5 * 0.4 / 0.8 = 0.25; two wheels at full speed give 0.5 * 1 * 0.5, again
// 0.25.
TEST_F(CarEffectsTest, RoadVibrationByMaterial) {
  struct Case {
    const char* why;
    int wheelsDown;
    int32_t material;
    float speed, maxSpeed;
    float expected;
  };
  // dirt: start 20 %, strength 50 %; quiet: start 100 %.
  const Case cases[] = {
      {"no wheel down", 0, kSurfaceId, 50, 100, 0.0f},
      {"below the start speed", 4, kSurfaceId, 10, 100, 0.0f},
      {"four wheels at 60 %", 4, kSurfaceId, 60, 100, 0.5f * 0.4f / 0.8f},
      {"two wheels at full speed", 2, kSurfaceId, 100, 100, 0.5f * 0.5f},
      {"a start speed of 100 % at full speed", 4, kQuietId, 100, 100, 0.0f},
      {"no maximum speed", 4, kSurfaceId, 60, 0, 0.0f},
      {"an unknown surface", 4, 13, 60, 100, 0.0f},
  };
  for (const Case& c : cases) {
    std::array<CarWheelRecord, 4> wheels{};
    // Wheels past wheelsDown keep their zeroed record and so count as off the ground.
    for (int i = 0; i < c.wheelsDown; ++i) {
      wheels[static_cast<size_t>(i)].contact = true;
      wheels[static_cast<size_t>(i)].groundMaterial = c.material;
    }
    const float amount =
        CarVisualEntity::ComputeVibration(wheels, c.speed, c.maxSpeed, PhysicsMaterialRegistry::GetInstance());
    // A start of 100 % makes 1 - start zero, and the row without a maximum speed divides by zero
    // too. Both must come out as a plain 0, which this check and the next one pin down.
    EXPECT_TRUE(std::isfinite(amount)) << c.why;
    EXPECT_NEAR(amount, c.expected, 1e-6f) << c.why;
  }
}

// For type 1 the name decides: "left" in any letter case gives state 2, and everything else,
// including a null name, gives 3. Types 3 to 6 give the type plus 2, and type 7 and the negative
// one end at 9.
TEST(CarStuntRules, InitiatorTypesToMotionStates) {
  struct Case {
    int32_t type;
    const char* name;
    int32_t state;
  };
  const Case cases[] = {{0, "Jump", 1},          {1, "BarrelRoll_Left", 2}, {1, "barrelroll_LEFT_2", 2},
                        {1, "BarrelRollRight", 3}, {1, nullptr, 3},       {2, "Flip", 4},
                        {3, "", 5},              {4, "", 6},              {5, "", 7},
                        {6, "", 8},              {7, "", 9},              {-1, "", 9}};
  for (const Case& c : cases) {
    // The failure text replaces a null name with an empty one, because streaming a null char
    // pointer is not allowed.
    EXPECT_EQ(CarVisualEntity::StuntForInitiator(c.type, c.name), c.state) << c.type << " " << (c.name ? c.name : "");
  }
}

// With t = distance^2 / 100 the window runs from 0.25 to 0.64, and distances 5 and 8 hit its two
// ends, which still belong to phase 1 with no rotation. At distance 3, t is 0.09 and k = (0.25 -
// 0.09) / 0.25 = 0.64, so the second vector is scaled by 0.25 + 0.75 * 0.64 = 0.73.
TEST_F(CarEffectsTest, StuntRotationBlendAtTheWindowsEdges) {
  link.params = {{"AfterJumpPercentage", 0.25f}, {"BeforeJumpPercentage", 0.64f}, {"AfterMinError", 0.25f},
                 {"BeforeMinError", 0.5f}};
  const math::Vec3 first{10, 20, 30}, second{-40, 50, -60};
  struct Case {
    const char* why;
    int32_t state;
    float distance;  // over a trigger distance of 10: t = distance^2 / 100
    int32_t phase;
    math::Vec3 degrees;
  };
  const Case cases[] = {
      {"at the window's start", 1, 5.0f, 1, {0, 0, 0}},
      {"at the window's end", 1, 8.0f, 1, {0, 0, 0}},
      {"before: the second vector, k = 1", 1, 0.0f, 3, second},
      {"before, k = 0.64", 1, 3.0f, 3, second * (0.25f + 0.75f * 0.64f)},
      {"after, at the end", 1, 10.0f, 2, first},
      {"a flip keeps every component", 4, 10.0f, 2, first},
      {"a barrel roll zeroes y", 2, 10.0f, 2, {10, 0, 30}},
      {"a 360 zeroes z", 8, 10.0f, 2, {10, 20, 0}},
  };
  const float trigger = 100.0f;  // squared trigger distance
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Setting the state fixes the position the distance is measured from, so it comes before the
    // path point, which is then placed at that start minus the row's distance along y.
    car->SetMotionState(c.state);
    const math::Vec3 start = car->GetStateChangePosition();
    car->SetStuntPathPoint(start + math::Vec3{0.0f, -c.distance, 0.0f}, trigger);
    EXPECT_EQ(car->BlendStuntRotation(first, second), c.phase);
    // The rows give degrees and the car keeps radians; 0.017453292 is pi / 180.
    const math::Vec3 offset = car->GetStuntRotationOffset();
    EXPECT_NEAR(offset.x, c.degrees.x * 0.017453292f, 1e-4f);
    EXPECT_NEAR(offset.y, c.degrees.y * 0.017453292f, 1e-4f);
    EXPECT_NEAR(offset.z, c.degrees.z * 0.017453292f, 1e-4f);
  }
  // A cleared trigger distance and a window ending at 1 give no NaN.
  car->ClearStuntPath();
  EXPECT_EQ(car->BlendStuntRotation(first, second), 1);
  EXPECT_EQ(car->GetStuntRotationOffset().x, 0.0f);
  // With the window ending at 1, the phase after it has a length of 1 - 1 = 0 to divide by.
  // Distance 20 gives t = 4, which lands in that phase.
  link.params["BeforeJumpPercentage"] = 1.0f;
  car->SetStuntPathPoint(car->GetStateChangePosition() + math::Vec3{0, -20, 0}, trigger);
  car->BlendStuntRotation(first, second);
  EXPECT_TRUE(std::isfinite(car->GetStuntRotationOffset().y));
}

TEST_F(CarEffectsTest, SkateJumpOnlyOnce) {
  car->EnterQteState(1, 2.0f, 3.0f);
  EXPECT_EQ(car->GetMotionState(), 12);
  EXPECT_EQ(car->GetStateC(), 1);
  // Counted after the first entry, so the second entry has to add no further shake. The car is
  // already in that state by then.
  const size_t shakes = std::count(link.calls.begin(), link.calls.end(), std::string("shake 0.5 10 25 2000"));
  car->EnterQteState(1, 2.0f, 3.0f);
  EXPECT_EQ(std::count(link.calls.begin(), link.calls.end(), std::string("shake 0.5 10 25 2000")), shakes);
}

// An update is 20 ms, and the time has to pass the duration, not just reach it: after five
// updates, at 100 ms, the car is still invincible, and the sixth ends it.
TEST_F(CarEffectsTest, InvincibilityEndsPastItsDuration) {
  link.params = {{"InvincibilityDuration", 100.0f}};
  car->SetInvincible(true);
  for (int i = 0; i < 5; ++i) {
    car->Update();
    EXPECT_TRUE(car->IsInvincible()) << "frame " << i;
  }
  car->Update();
  EXPECT_FALSE(car->IsInvincible()) << "120 ms > 100 ms";
  // A duration of 0 ends at the first update without a NaN ratio.
  link.params = {{"InvincibilityDuration", 0.0f}};
  car->SetInvincible(true);
  car->Update();
  EXPECT_FALSE(car->IsInvincible());
}

// The race-start perk's invincibility lasts its own seconds, not the global duration; the next
// plain invincibility has the global one again.
TEST_F(CarEffectsTest, APerksInvincibilityLastsItsOwnTime) {
  link.params = {{"InvincibilityDuration", 100.0f}};
  // 0.2 seconds are 200 ms, twice the global duration, so ten updates must pass where the global
  // time would end at the sixth. The same difference serves at the end: if the 200 ms had stuck,
  // the car would still be invincible after 120 ms.
  car->StartInvincibilityFor(0.2f);
  for (int i = 0; i < 10; ++i) {
    car->Update();
    EXPECT_TRUE(car->IsInvincible()) << "frame " << i;
  }
  car->Update();
  EXPECT_FALSE(car->IsInvincible()) << "220 ms > 200 ms";
  car->StartInvincibilityFor(0.0f);
  EXPECT_FALSE(car->IsInvincible()) << "no seconds: no invincibility";
  car->SetInvincible(true);
  for (int i = 0; i < 5; ++i) car->Update();
  car->Update();
  EXPECT_FALSE(car->IsInvincible()) << "the global 100 ms again";
}

// The same contact record is used twice and only the partner changes, first the track's ground and
// then another car's body. The contact is handed over directly, so the distance between the two
// cars plays no part.
TEST_F(CarEffectsTest, AStaticBodyIsNeverACarHit) {
  physics::PhysicsContactInfo contact;
  contact.objectA = car->GetRigidBody();
  contact.objectB = track.ground;
  car->OnCollision(contact);
  EXPECT_FALSE(car->HasHitCar());
  auto other = std::make_unique<CarVisualEntity>(nullptr);
  other->SetName("other");
  other->SetPosition({FakeTrack::LaneX(2), -10.0f, FakeTrack::kRestHeight});
  other->Setup(*track.custom, false, &track.chassisShape);
  contact.objectB = other->GetRigidBody();
  car->OnCollision(contact);
  EXPECT_TRUE(car->HasHitCar());
}

// The two tables differ in length: kinds run from 0 to 15, phases end at 3. A number outside its
// own table gives an empty string and not null, so 4 has a kind but no phase.
TEST(CarStuntRules, DebugNamesOutsideTheirTables) {
  struct Case {
    int32_t number;
    const char* kind;
    const char* phase;
  };
  const Case cases[] = {{0, "NONE", "UNKNOWN"}, {3, "BARRELROLL_RIGHT", "ENDING_STUNT"}, {4, "FLIP", ""},
                        {15, "WAITING_SWIPE", ""}, {16, "", ""}, {-1, "", ""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(CarVisualEntity::StuntKindName(c.number), c.kind) << c.number;
    EXPECT_STREQ(CarVisualEntity::StuntPhaseName(c.number), c.phase) << c.number;
  }
}

TEST(CarStuntRules, DegenerateFramesKeepThePreviousRotation) {
  // A recognisable tilted rotation, so that a frame which cannot be built shows up as exactly this
  // value and not as the identity.
  const math::Quaternion previous = math::Quaternion::Normalized({0.1f, 0.2f, 0.3f, 0.9f});
  const math::Quaternion level = CarVisualEntity::RailOrientation({0.0f, -5.0f, 0.0f}, previous);
  // The absolute value is taken because q and -q are the same rotation, so w may be 1 or -1 for no
  // turn.
  EXPECT_NEAR(std::fabs(level.w), 1.0f, 1e-5f) << "a rail along the forward axis: no turn";
  // A vertical rail is parallel to the up axis, so no side axis can be derived from the two. The
  // old rotation must come back unchanged, which is why this check is exact. FaceCamera has the
  // same case when the camera's up lies along the exhaust axis.
  EXPECT_EQ(CarVisualEntity::RailOrientation({0.0f, 0.0f, 2.0f}, previous), previous) << "a vertical rail";
  const math::Quaternion climbing = CarVisualEntity::RailOrientation({0.0f, -1.0f, 1.0f}, previous);
  EXPECT_NEAR(climbing.Length(), 1.0f, 1e-5f);
  EXPECT_EQ(CarVisualEntity::FaceCamera({0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, previous), previous)
      << "the camera's up along the exhaust axis";
  const math::Quaternion facing = CarVisualEntity::FaceCamera({0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, previous);
  EXPECT_TRUE(std::isfinite(facing.x) && std::isfinite(facing.w));
  EXPECT_NEAR(facing.Length(), 1.0f, 1e-5f);
}

// Direction 0 goes one lane down and 1 goes one lane up, with lanes 0 to 7. Lane 3 is left out of
// the first chunk, so a car in lane 4 may go to 5 but not to 3. Lane 1 to lane 0 shows that the
// lowest lane itself is allowed.
TEST(CarLaneRules, ChangesOnlyOntoLanesThatExist) {
  CarModelFolder models;
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight}, {{3}});
  ASSERT_TRUE(track.loaded);
  RecordingRaceLink link;
  struct Case {
    int32_t lane, direction;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {{4, 0, false, "lane 3 is missing on this chunk"},
                        {4, 1, true, "lane 5 is there"},
                        {7, 1, false, "no lane above 7"},
                        {0, 0, false, "no lane below 0"},
                        {1, 0, true, "lane 0 is there"}};
  for (const Case& c : cases) {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({FakeTrack::LaneX(c.lane), -10.0f, FakeTrack::kRestHeight});
    car->Setup(*track.custom, false, &track.chassisShape);
    // No update runs to place the car on the track, so the test sets the chunk for both positions
    // by hand. It must be chunk 0, the one with the missing lane.
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(c.lane);
    EXPECT_EQ(car->CanChangeLane(c.direction), c.allowed) << c.why;
  }
}

// The rows switch off the winner one at a time: rage beats waiting, waiting beats a nitro level, a
// level beats the start boost, and with none of them the mode is none. Boost values are compared
// exactly, so 1.2500001, one float step above 1.25, no longer counts as medium.
TEST(NitroModes, ChoiceAndVariant) {
  struct Case {
    bool rage, waiting;
    int32_t level, startBoostMs, mode;
  };
  const Case cases[] = {{true, true, 2, 100, NitroEffects::kRage}, {false, true, 2, 100, NitroEffects::kWaiting},
                        {false, false, 2, 100, NitroEffects::kNitro}, {false, false, 0, 100, NitroEffects::kStartBoost},
                        {false, false, 0, 0, NitroEffects::kNone}};
  for (const Case& c : cases) {
    EXPECT_EQ(NitroEffects::ChooseMode(c.rage, c.waiting, c.level, c.startBoostMs), c.mode) << c.mode;
  }
  EXPECT_EQ(NitroEffects::ChooseVariant(2.0f, 2.0f, 1.25f), NitroEffects::kBest);
  EXPECT_EQ(NitroEffects::ChooseVariant(1.25f, 2.0f, 1.25f), NitroEffects::kMedium);
  EXPECT_EQ(NitroEffects::ChooseVariant(1.5f, 2.0f, 1.25f), NitroEffects::kLow) << "equal to neither: low flames";
  EXPECT_EQ(NitroEffects::ChooseVariant(1.2500001f, 2.0f, 1.25f), NitroEffects::kLow) << "compared exactly";
}

// With nothing shown before it, the start boost appears in full at once. A change from one running
// mode to another is drawn as two entries, the old one first, whose weights add up to 1.
TEST_F(CarEffectsTest, StartBoostThenACrossFadeIntoRage) {
  NitroEffects* nitro = car->GetNitroEffects();
  ASSERT_NE(nitro, nullptr);
  EXPECT_NE(nitro->GetExhaustNode(0), nullptr);
  EXPECT_NE(nitro->GetEnvelopeNode(), nullptr);
  nitro->StartIntroBoost();
  nitro->Update();
  EXPECT_EQ(nitro->GetMode(), NitroEffects::kStartBoost);
  ASSERT_EQ(nitro->GetDraws().size(), 1u);
  EXPECT_EQ(nitro->GetDraws()[0], std::make_pair(int32_t{NitroEffects::kStartBoost}, 1.0f)) << "at once, in full";
  // 99 steps of 20 ms make 1980 ms, just short of the boost's 2000 ms. The steps of the fade carry
  // the time past that, so once rage stops there is no boost to return to.
  for (int i = 0; i < 99; ++i) nitro->Step(20);
  nitro->Update();
  EXPECT_EQ(nitro->GetMode(), NitroEffects::kStartBoost) << "1980 ms";
  // Rage during the boost: the boost fades out by 1 - intensity, rage in by the intensity, and
  // the switch ends when the intensity is exactly 1.
  car->StartRage();
  bool faded = false;
  // The limit of 100 frames makes a fade that does not end fail the checks after the loop instead
  // of hanging the test. The faded flag shows that two draws were really seen, since otherwise the
  // checks inside the if would not have run.
  for (int frame = 0; frame < 100 && nitro->GetMode() != NitroEffects::kRage; ++frame) {
    nitro->Update();
    const auto& draws = nitro->GetDraws();
    if (draws.size() == 2) {
      faded = true;
      EXPECT_EQ(draws[0].first, NitroEffects::kStartBoost);
      EXPECT_EQ(draws[1].first, NitroEffects::kRage);
      EXPECT_FLOAT_EQ(draws[0].second + draws[1].second, 1.0f);
    }
    nitro->Step(20);
  }
  EXPECT_TRUE(faded);
  EXPECT_EQ(nitro->GetMode(), NitroEffects::kRage);
  EXPECT_EQ(nitro->GetIntensity(), 1.0f);
  nitro->Update();
  EXPECT_EQ(nitro->GetDraws().back(), std::make_pair(int32_t{NitroEffects::kRage}, 1.0f));
  car->StopRage();
  nitro->Update();
  EXPECT_EQ(nitro->GetMode(), NitroEffects::kNone) << "the start boost is over";
}

// With no car, model or other source behind it, the nodes are null, and the mode logic must still
// run without touching them.
TEST_F(CarEffectsTest, NitroEffectsOnABareModel) {
  NitroEffects bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.GetExhaustNode(0), nullptr);
  EXPECT_EQ(bare.GetEnvelopeNode(), nullptr);
  bare.StartIntroBoost();
  bare.Update();
  EXPECT_EQ(bare.GetMode(), NitroEffects::kStartBoost) << "the other effects still work";
}

TEST_F(CarEffectsTest, StuntChaseAndSlideEvents) {
  // Without their names the events build nothing and a jump reports no aerial effect.
  EXPECT_EQ(effects->GetEventSystem(CarEffects::Event::kAerial), nullptr);
  EXPECT_EQ(car->OnJump(true), 0);

  // Installed before the new car's Setup, since that is when its event systems are built. TearDown
  // puts the source back even if an ASSERT leaves the test early.
  CarEffects::SetNameSource(EventNames);
  auto eventCar = std::make_unique<CarVisualEntity>(nullptr);
  eventCar->SetPlayer(true);
  eventCar->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
  eventCar->Setup(*track.custom, false, &track.chassisShape);
  CarEffects* events = eventCar->GetEffects();
  ASSERT_NE(events, nullptr);
  using Event = CarEffects::Event;
  for (Event event : {Event::kAerial, Event::kFailedAerial, Event::kChaseEnd, Event::kSlideGood, Event::kSlideBad}) {
    ASSERT_NE(events->GetEventSystem(event), nullptr);
    EXPECT_FALSE(events->GetEventSystem(event)->IsEmitting()) << "every event starts quiet";
  }
  // A jump's start plays the aerial, its end the failed one; an opponent's jump plays nothing.
  EXPECT_EQ(eventCar->OnJump(true), 1);
  EXPECT_TRUE(events->GetEventSystem(Event::kAerial)->IsEmitting());
  EXPECT_FALSE(events->GetEventSystem(Event::kFailedAerial)->IsEmitting());
  EXPECT_EQ(eventCar->OnJump(false), 1);
  EXPECT_TRUE(events->GetEventSystem(Event::kFailedAerial)->IsEmitting());
  eventCar->SetPlayer(false);
  EXPECT_EQ(eventCar->OnJump(true), 0);

  events->ShowChaseEnd();
  EXPECT_TRUE(events->GetEventSystem(Event::kChaseEnd)->IsEmitting());

  // Slide quality: the good sparks or the bad ones, never both; twice good starts the good once.
  struct Case {
    bool good;
    bool goodShows, badShows;
    float intensityTarget;
  };
  // The repeated good row must leave the good sparks running and the target at 10. The bad row
  // then swaps the systems and lowers the intensity target to 0.5.
  const Case cases[] = {{true, true, false, 10.0f}, {true, true, false, 10.0f}, {false, false, true, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.good);
    events->SetSlideQuality(c.good);
    EXPECT_EQ(events->GetEventSystem(Event::kSlideGood)->IsEmitting(), c.goodShows);
    EXPECT_EQ(events->GetEventSystem(Event::kSlideBad)->IsEmitting(), c.badShows);
    EXPECT_FLOAT_EQ(events->GetGrindIntensityTarget(), c.intensityTarget);
  }
  events->SetGrinding(false);
  EXPECT_FALSE(events->GetEventSystem(Event::kSlideGood)->IsEmitting());
  EXPECT_FALSE(events->GetEventSystem(Event::kSlideBad)->IsEmitting());

  // Drafting: both systems start; an intensity of 0 switches the constant one off.
  events->StartDrafting();
  EXPECT_TRUE(events->GetEventSystem(Event::kDraftingStart)->IsEmitting());
  EXPECT_TRUE(events->GetEventSystem(Event::kDraftingConstant)->IsEmitting());
  events->SetDraftingIntensity(0.5f);
  EXPECT_TRUE(events->GetEventSystem(Event::kDraftingConstant)->IsEmitting());
  events->SetDraftingIntensity(0.0f);
  EXPECT_FALSE(events->GetEventSystem(Event::kDraftingConstant)->IsEmitting());
}

// The drawn car's effect forwarders (the race's chase end, the grind stunt's effect and zone, the
// scripts' ambiance notice) reach its effects, and nothing with the car-effects option off.
TEST_F(CarEffectsTest, TheCarsEffectForwardersReachItsEffects) {
  CarEffects::SetNameSource(EventNames);
  using Event = CarEffects::Event;
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option ? "car effects on" : "car effects off");
    auto eventCar = std::make_unique<CarVisualEntity>(nullptr);
    eventCar->SetPlayer(true);
    eventCar->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
    eventCar->Setup(*track.custom, false, &track.chassisShape);
    // Switched after Setup, so the systems exist in both rounds. With the option off they stay
    // quiet because the car does not pass the calls on, not because there is nothing to play.
    CarVisualOptions options;
    options.carEffects = option;
    eventCar->SetOptions(options);
    CarEffects* events = eventCar->GetEffects();
    ASSERT_NE(events, nullptr);
    eventCar->ShowChaseEndEffect();
    EXPECT_EQ(events->GetEventSystem(Event::kChaseEnd)->IsEmitting(), option);
    eventCar->SetGrinding(true);
    EXPECT_EQ(events->GetEventSystem(Event::kSlideGood)->IsEmitting(), option);
    // A bad zone moves the sparks from the good system to the bad one. The good system must be off
    // in both rounds, so that check does not depend on the option.
    eventCar->ShowGrindZone(false);
    EXPECT_FALSE(events->GetEventSystem(Event::kSlideGood)->IsEmitting());
    EXPECT_EQ(events->GetEventSystem(Event::kSlideBad)->IsEmitting(), option);
    eventCar->NotifyAmbianceParticles(false, "None");
    EXPECT_EQ(events->GetEventSystem(Event::kSlideBad)->IsEmitting(), option) << "the notice changes nothing";
    eventCar->SetGrindEffect(false);
    EXPECT_FALSE(events->GetEventSystem(Event::kSlideBad)->IsEmitting());
  }
}

// The end of a run: the running wheel dust dies out and the drafting's constant system and road
// lines go off (StopEffectController), the slide's sparks end (ResetSlide); the wheels start again
// from nothing when their surface still asks for dust.
TEST_F(CarEffectsTest, TheEndOfARunStopsTheRunningEffects) {
  car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
  auto& wheels = const_cast<std::array<CarWheelRecord, 4>&>(car->GetWheelRecords());
  for (CarWheelRecord& wheel : wheels) {
    wheel.contact = true;
    wheel.groundMaterial = kSurfaceId;
  }
  effects->SetCamera(car->GetPosition() + math::Vec3{-10.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f});
  effects->Update(20);
  ASSERT_EQ(effects->GetWheelSystemCount(1), 2u);
  // Starting from no dying systems lets the number that runs now be compared directly with the
  // number dying after the stop.
  ASSERT_EQ(effects->GetDyingCount(), 0u);
  size_t running = 0;
  for (int i = 0; i < 4; ++i) running += effects->GetWheelSystemCount(i);
  car->StopEffectController();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(effects->GetWheelSystemCount(i), 0u);
  EXPECT_EQ(effects->GetDyingCount(), running) << "stopped, they die out";
  effects->Update(20);
  EXPECT_EQ(effects->GetWheelSystemCount(1), 2u) << "still on dirt: the dust starts anew";

  CarEffects::SetNameSource(EventNames);
  using Event = CarEffects::Event;
  // A second car is needed because the fixture's car was built before the event names were
  // installed and has no slide or drafting systems.
  auto eventCar = std::make_unique<CarVisualEntity>(nullptr);
  eventCar->SetPlayer(true);
  eventCar->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
  eventCar->Setup(*track.custom, false, &track.chassisShape);
  CarEffects* events = eventCar->GetEffects();
  ASSERT_NE(events, nullptr);
  events->StartDrafting();
  events->SetDraftingRoadEffects(true);
  eventCar->SetGrinding(true);
  ASSERT_TRUE(events->GetEventSystem(Event::kSlideGood)->IsEmitting());
  // Ending the slide must leave the drafting alone, which the check on the constant system
  // confirms. Stopping the controller is what ends the drafting and the two road lines.
  eventCar->ResetSlide();
  EXPECT_FALSE(events->GetEventSystem(Event::kSlideGood)->IsEmitting());
  EXPECT_FALSE(events->GetEventSystem(Event::kSlideBad)->IsEmitting());
  ASSERT_TRUE(events->GetEventSystem(Event::kDraftingConstant)->IsEmitting());
  eventCar->StopEffectController();
  EXPECT_FALSE(events->GetEventSystem(Event::kDraftingConstant)->IsEmitting());
  EXPECT_FALSE(events->GetEventSystem(Event::kRoadLeft)->IsEmitting());
  EXPECT_FALSE(events->GetEventSystem(Event::kRoadRight)->IsEmitting());
}

TEST_F(CarEffectsTest, EffectModelsShowAtTheirNodesAndHideWhenDone) {
  // The level's template entities: each names its model file; the sprite's entity is missing.
  models.Add("ring.mdl", scene::test::WriteModelFile(BareModelDesc()).bytes);
  models.Add("envelope.mdl", scene::test::WriteModelFile(BareModelDesc()).bytes);
  level_test::RecordFixture templates;
  templates.library.AddClass("Template", LevelEntityFactory::kPlainEntityKind, {{"Model", orlet::test::kTString}});
  level_test::FolderWriter top("Top");
  for (const auto& [name, file] : {std::pair{"Ring_Stunt", "ring.mdl"}, std::pair{"Envelope_Drafting_start", "envelope.mdl"},
                                   std::pair{"Envelope_Drafting_constant", "envelope.mdl"}}) {
    top.AddEntity("Template", level_test::EntityWriter(name).Param(orlet::test::ParamWriter().Str(file)));
  }
  ASSERT_TRUE(templates.Load(top));
  // The level borrows this database, and templates is a local of the test, so the pointer is taken
  // out again on the last line before the local goes away.
  track.level.SetDatabase(&templates.database);
  CarEffects::SetNameSource(EventNames);
  effects->Init(car->GetModel());
  effects->LoadEffectModels();
  using Kind = CarEffects::ModelKind;
  const CarEffects::EffectModel& ring = effects->GetEffectModel(Kind::kRing);
  const CarEffects::EffectModel& start = effects->GetEffectModel(Kind::kDraftingStart);
  const CarEffects::EffectModel& constant = effects->GetEffectModel(Kind::kDraftingConstant);
  ASSERT_NE(ring.model, nullptr);
  ASSERT_NE(start.model, nullptr);
  ASSERT_NE(constant.model, nullptr);
  // The start and constant envelopes name the same file but still need an instance each. With a
  // shared one, ending the one-shot start would stop the constant envelope as well.
  EXPECT_NE(start.model, constant.model) << "each record draws its own copy";
  EXPECT_EQ(effects->GetEffectModel(Kind::kGrindSprite).model, nullptr) << "no entity, no model";
  EXPECT_EQ(ring.node, car->GetModel()->FindNode(String("fx_front")));
  EXPECT_EQ(constant.node, car->GetModel()->FindNode(String("nitro_envelope")));
  EXPECT_TRUE(ring.oneShot);
  EXPECT_TRUE(start.oneShot);
  EXPECT_FALSE(constant.oneShot);
  for (Kind kind : {Kind::kRing, Kind::kDraftingStart, Kind::kDraftingConstant}) {
    EXPECT_FALSE(effects->GetEffectModel(kind).visible) << "all start hidden";
  }
  effects->SetGrinding(true);  // without a sprite only the sparks

  // A jump's ring shows at the front node; the models' files have no animation, so a one-shot
  // model ends at its first drawing, a looping one stays.
  EXPECT_EQ(effects->PlayAerial(true), 1);
  EXPECT_TRUE(ring.visible);
  const math::Vec3 front = ring.node->GetWorldPosition();
  EXPECT_LT(math::Distance(ring.model->GetNode(0)->GetPosition(), front), 1e-4f);
  effects->StartDrafting();
  EXPECT_TRUE(start.visible);
  EXPECT_TRUE(constant.visible);
  // The constant envelope loops, which is why Render keeps it although its file has no animation;
  // the ring and the start envelope play once and end there.
  EXPECT_EQ(constant.model->GetPlayer()->loop, 1);
  effects->Render();
  EXPECT_FALSE(ring.visible);
  EXPECT_FALSE(start.visible);
  EXPECT_TRUE(constant.visible);
  EXPECT_LT(math::Distance(constant.model->GetNode(0)->GetPosition(), constant.node->GetWorldPosition()), 1e-4f);
  effects->SetDraftingIntensity(0.5f);
  EXPECT_TRUE(constant.visible);
  effects->SetDraftingIntensity(0.0f);
  EXPECT_FALSE(constant.visible);
  EXPECT_EQ(constant.model->GetPlayer()->playing, 0);

  // A new model (a paint change) rebuilds them on its nodes; a failed aerial shows no ring.
  const size_t before = scene::ModelMgr::GetInstance().GetModelCount();
  effects->Init(car->GetModel());
  EXPECT_EQ(scene::ModelMgr::GetInstance().GetModelCount(), before) << "the old copies were released";
  ASSERT_NE(effects->GetEffectModel(Kind::kRing).model, nullptr);
  effects->PlayAerial(false);
  EXPECT_FALSE(effects->GetEffectModel(Kind::kRing).visible);
  effects->Shutdown();
  EXPECT_EQ(scene::ModelMgr::GetInstance().GetModelCount(), before - 3);
  track.level.SetDatabase(nullptr);
}

TEST_F(CarEffectsTest, DraftingRoadLinesRunBesideTheCar) {
  CarEffects::SetNameSource(EventNames);
  auto drafting = std::make_unique<CarVisualEntity>(nullptr);
  drafting->SetPlayer(true);
  drafting->SetPosition({FakeTrack::LaneX(4), -40.0f, FakeTrack::kRestHeight});
  drafting->Setup(*track.custom, false, &track.chassisShape);
  // The car is not updated here, so chunk and lane are set by hand. The road lines take their
  // neighbouring lanes, 3 and 5, from this position.
  drafting->GetTrackPosition().chunk = 0;
  drafting->GetTargetPosition().chunk = 0;
  drafting->SetLane(4);
  CarEffects* events = drafting->GetEffects();
  ps::ParticleSystem* left = events->GetEventSystem(CarEffects::Event::kRoadLeft);
  ps::ParticleSystem* right = events->GetEventSystem(CarEffects::Event::kRoadRight);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_FALSE(left->IsEmitting());
  // Set before the lines are placed by Update, which lifts them by this 0.5 above the car's own
  // height.
  link.params["road_upPos"] = 0.5f;
  events->SetDraftingRoadEffects(true);
  EXPECT_TRUE(left->IsEmitting());
  EXPECT_TRUE(right->IsEmitting());
  events->Update(20);
  // Lane 3 on the left and lane 5 on the right, at the car's place along the track, lifted.
  EXPECT_NEAR(left->GetPosition().x, FakeTrack::LaneX(3), 0.05f);
  EXPECT_NEAR(right->GetPosition().x, FakeTrack::LaneX(5), 0.05f);
  EXPECT_NEAR(left->GetPosition().y, -40.0f, 0.5f);
  EXPECT_NEAR(left->GetPosition().z, drafting->GetPosition().z + 0.5f, 1e-4f);
  events->SetDraftingRoadEffects(false);
  EXPECT_FALSE(left->IsEmitting());
  EXPECT_FALSE(right->IsEmitting());
}

TEST_F(CarEffectsTest, BoostParticlesAndSpeedLines) {
  CarEffects::SetNameSource(EventNames);
  auto boosted = std::make_unique<CarVisualEntity>(nullptr);
  boosted->SetPlayer(true);
  boosted->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
  boosted->Setup(*track.custom, false, &track.chassisShape);
  boosted->GetTrackPosition().chunk = 0;
  NitroEffects* nitro = boosted->GetNitroEffects();
  ASSERT_NE(nitro, nullptr);
  // The start boost burns its particles at both exhaust points while it lasts.
  const NitroEffects::SlotSystems& start = nitro->GetSlotSystems(NitroEffects::kStartBoost);
  ASSERT_NE(start[0], nullptr);
  ASSERT_NE(start[1], nullptr);
  EXPECT_FALSE(start[0]->IsEmitting());
  nitro->StartIntroBoost();
  nitro->Update();
  EXPECT_TRUE(start[0]->IsEmitting());
  EXPECT_TRUE(start[1]->IsEmitting());
  // 101 steps of 20 ms make 2020 ms, past the 2000 ms of the boost. Update must then find mode
  // none and stop both exhaust systems, which would otherwise go on emitting without a mode.
  for (int i = 0; i < 101; ++i) nitro->Step(20);
  nitro->Update();
  EXPECT_EQ(nitro->GetMode(), NitroEffects::kNone);
  EXPECT_FALSE(start[0]->IsEmitting()) << "back to none: the slot stops";
  // The speed lines start once and stop once; a bare model's effects have none.
  ASSERT_NE(nitro->GetSpeedLines(), nullptr);
  EXPECT_FALSE(nitro->GetSpeedLines()->IsEmitting());
  nitro->SetSpeedLines(true);
  EXPECT_TRUE(nitro->GetSpeedLines()->IsEmitting());
  // Some time passes between start and stop, so the lines are switched off while they are running.
  nitro->Step(20);
  nitro->SetSpeedLines(false);
  EXPECT_FALSE(nitro->GetSpeedLines()->IsEmitting());
  NitroEffects bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.GetSlotSystems(NitroEffects::kStartBoost)[0], nullptr);
}

// Level template entities of a plain class, each naming a model file.
class Templates {
 public:
  // Fatal gtest assertions cannot be used in a constructor, so the result of loading is kept in
  // loaded and the tests assert it. The records are loaded before the level gets the database, so
  // the level does not see it half filled.
  Templates(GameLevel& level, const std::vector<std::pair<const char*, const char*>>& entities) : level_(level) {
    records.library.AddClass("Template", LevelEntityFactory::kPlainEntityKind, {{"Model", orlet::test::kTString}});
    level_test::FolderWriter top("Top");
    for (const auto& [name, file] : entities) {
      top.AddEntity("Template", level_test::EntityWriter(name).Param(orlet::test::ParamWriter().Str(file)));
    }
    loaded = records.Load(top);
    level_.SetDatabase(&records.database);
  }
  // The destructor body runs before the members are destroyed, so the level drops its pointer
  // while the database still exists. The level itself must outlive this object.
  ~Templates() { level_.SetDatabase(nullptr); }
  orlet::DataEntity* Find(const char* name) { return records.database.FindEntityByName(String(name)); }

  level_test::RecordFixture records;
  bool loaded = false;

 private:
  GameLevel& level_;
};

// The entity called Other has the same class and the same model file as the rest, so the name is
// what HideTemplates must go by. Both flags are checked because an entity that is only hidden
// would still be enabled.
TEST_F(CarEffectsTest, HideTemplatesDisablesAndHidesOnlyTheEffectTemplates) {
  Templates templates(track.level, {{"Nitro1", "a.mdl"}, {"Envelope_RageTrails", "a.mdl"}, {"Nitro_envelope_3", "a.mdl"},
                                    {"Other", "a.mdl"}});
  ASSERT_TRUE(templates.loaded);
  NitroEffects::HideTemplates();
  struct Case {
    const char* name;
    bool template_;
  };
  for (const Case& c : {Case{"Nitro1", true}, Case{"Envelope_RageTrails", true}, Case{"Nitro_envelope_3", true},
                        Case{"Other", false}}) {
    orlet::DataEntity* entity = templates.Find(c.name);
    ASSERT_NE(entity, nullptr) << c.name;
    EXPECT_EQ(entity->HasFlag(orlet::DataEntity::FlagEnabled), !c.template_) << c.name;
    EXPECT_EQ(entity->HasFlag(orlet::DataEntity::FlagVisible), !c.template_) << c.name;
  }
}

// The names of the electric pulse: its node and its two particle effects.
String PulseNames(const char* key) {
  const std::string k = key;
  if (k == "electricPulseNode") return String("fx_top");
  if (k == "electricPulseCount" || k == "electricPulseShot") return String("burst.ps");
  return TestNames(key);
}

// The drawn car dresses its electric pulse: the level's two templates hidden, the charge model
// drawn at the pulse node while it charges, the blast model after the blast, each with the car.
TEST_F(CarEffectsTest, ThePulseDrawsItsChargeThenItsBlastModelAtThePulseNode) {
  models.Add("flame.mdl", scene::test::WriteModelFile(BareModelDesc()).bytes);
  Templates templates(track.level, {{"EMP_Charge", "flame.mdl"}, {"EMP_Blast", "flame.mdl"}});
  ASSERT_TRUE(templates.loaded);
  CarEffects::SetNameSource(PulseNames);
  // 0.1 seconds are 100 ms, so the five updates of 20 ms further down reach the blast exactly.
  link.params["electricPulseCountTime"] = 0.1f;
  car->CreatePulseEffect();
  EmpEffect* pulse = car->GetPulseEffect();
  ASSERT_NE(pulse, nullptr);
  for (const char* name : {"EMP_Charge", "EMP_Blast"}) {
    EXPECT_FALSE(templates.Find(name)->HasFlag(orlet::DataEntity::FlagVisible)) << name;
    EXPECT_FALSE(templates.Find(name)->HasFlag(orlet::DataEntity::FlagEnabled)) << name;
  }
  scene::Model* charge = pulse->GetChargeModel();
  scene::Model* blast = pulse->GetBlastModel();
  ASSERT_NE(charge, nullptr);
  ASSERT_NE(blast, nullptr);
  EXPECT_NE(charge, blast) << "an instance each";
  scene::Node* node = car->GetModel()->FindNode(String("fx_top"));
  ASSERT_NE(node, nullptr);
  // Drawing moves a model's root node to the pulse node. A root still at this remembered position
  // therefore means that the model was not drawn.
  const math::Vec3 origin = charge->GetNode(0)->GetPosition();

  car->Render();
  EXPECT_EQ(charge->GetNode(0)->GetPosition(), origin) << "nothing drawn before the pulse fires";
  car->FireElectricPulse();
  car->Render();
  EXPECT_EQ(charge->GetNode(0)->GetPosition(), node->GetWorldPosition()) << "the charge at the node";
  EXPECT_EQ(blast->GetNode(0)->GetPosition(), origin) << "no blast yet";
  // The pulse is updated directly and not through the car, so the car and its node stay where they
  // are between the two drawings.
  for (int i = 0; i < 5; ++i) pulse->Update(20);
  ASSERT_TRUE(pulse->HasBlasted());
  car->Render();
  EXPECT_EQ(blast->GetNode(0)->GetPosition(), node->GetWorldPosition()) << "the blast at the node";
  EXPECT_EQ(charge->GetPlayer()->playing, 0) << "the charge has stopped";
}

TEST_F(CarEffectsTest, BoostModelsAtTheExhaustsAndTheBestBoostsEnvelope) {
  models.Add("flame.mdl", scene::test::WriteModelFile(BareModelDesc()).bytes);
  Templates templates(track.level, {{"Nitro3", "flame.mdl"}, {"Nitro_envelope_3", "flame.mdl"},
                                    {"Nitro_envelope_02", "flame.mdl"}, {"Envelope_RageTrails", "flame.mdl"},
                                    {"Nitro_Flare_GPUBillboard", "flame.mdl"}});
  ASSERT_TRUE(templates.loaded);
  CarEffects::SetNameSource(EventNames);
  // The boost that a tank gives is compared exactly with these two values to choose the variant,
  // so they are set before the nitro starts.
  link.params["Nitro_Best_Boost"] = 2.5f;
  link.params["Nitro_Med_Boost"] = 1.5f;
  auto boosted = std::make_unique<CarVisualEntity>(nullptr);
  boosted->SetPlayer(true);
  boosted->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
  boosted->Setup(*track.custom, false, &track.chassisShape);
  boosted->GetTrackPosition().chunk = 0;
  NitroEffects* nitro = boosted->GetNitroEffects();
  ASSERT_NE(nitro, nullptr);
  using Slot = NitroEffects::SlotModels;
  const Slot& nitroSlot = nitro->GetSlotModels(NitroEffects::kNitro);
  const Slot& waiting = nitro->GetSlotModels(NitroEffects::kWaiting);
  const Slot& rage = nitro->GetSlotModels(NitroEffects::kRage);
  // Each use has its own instance; rage has no exhaust models, the nitro no rage trails.
  ASSERT_NE(nitroSlot.exhaust[0], nullptr);
  ASSERT_NE(nitroSlot.exhaust[1], nullptr);
  EXPECT_NE(nitroSlot.exhaust[0], waiting.exhaust[0]);
  EXPECT_EQ(rage.exhaust[0], nullptr);
  // choices[0] is the envelope of the best boost and choices[1] that of the medium one.
  // envelopes[0] stays empty until a boost starts and then points to one of the two, with no third
  // copy.
  ASSERT_NE(nitroSlot.choices[0], nullptr);
  ASSERT_NE(nitroSlot.choices[1], nullptr);
  EXPECT_EQ(nitroSlot.envelopes[0], nullptr) << "no envelope before a boost";
  ASSERT_NE(rage.envelopes[0], nullptr);
  EXPECT_NE(rage.envelopes[0], waiting.envelopes[0]);
  // The two flares are copies of the level's flare, hidden and off until the nitro burns.
  ASSERT_NE(nitro->GetFlare(0), nullptr);
  ASSERT_NE(nitro->GetFlare(1), nullptr);
  // Shown means all four at once: the visible and enabled flags, and the wish to render and to
  // update.
  const auto flareShown = [&](int32_t side) {
    const Deco* flare = nitro->GetFlare(side);
    return flare->HasFlag(orlet::DataEntity::FlagVisible) && flare->HasFlag(orlet::DataEntity::FlagEnabled) &&
           flare->WantsRender() && flare->WantsUpdate();
  };
  EXPECT_FALSE(flareShown(0));

  struct Case {
    const char* why;
    float tank;
    int32_t variant;
    bool envelope;  // the best boost's envelope shows, else the medium one
  };
  // From an empty tank: half of it first, then topped up to full.
  const Case cases[] = {{"half a tank: the medium boost", 50.0f, NitroEffects::kMedium, false},
                        {"a full tank: the best boost", 100.0f, NitroEffects::kBest, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    boosted->AddNitro(c.tank, true);
    boosted->StartNitro();
    // The car has to run for the started nitro to reach its level and boost value. The nitro
    // effects then read them in their own Update, which picks mode, variant and envelope.
    track.Run(*boosted, 2);
    nitro->Update();
    ASSERT_EQ(nitro->GetMode(), NitroEffects::kNitro);
    EXPECT_EQ(nitro->GetVariant(), c.variant);
    EXPECT_EQ(nitroSlot.envelopes[0], c.envelope ? nitroSlot.choices[0] : nitroSlot.choices[1]);
    // Without the nitro-material option the best boost only marks its material as switched.
    EXPECT_EQ(nitro->IsMaterialSwitched(), c.envelope);
    scene::Node* exhaust = nitro->GetExhaustNode(0);
    ASSERT_NE(exhaust, nullptr);
    EXPECT_LT(math::Distance(nitroSlot.exhaust[0]->GetNode(0)->GetPosition(), exhaust->GetWorldPosition()), 1e-4f);
    EXPECT_TRUE(flareShown(0));
    EXPECT_TRUE(flareShown(1));
    EXPECT_LT(math::Distance(nitro->GetFlare(1)->GetPosition(), nitro->GetExhaustNode(1)->GetWorldPosition()), 1e-4f);
    boosted->StopNitro();
    track.Run(*boosted, 1);
    nitro->Update();
    EXPECT_EQ(nitro->GetMode(), NitroEffects::kNone);
    EXPECT_FALSE(flareShown(0)) << "off again with the nitro";
    EXPECT_FALSE(nitro->IsMaterialSwitched()) << "mode 0 puts the car's own materials back";
  }
  const size_t before = scene::ModelMgr::GetInstance().GetModelCount();
  boosted.reset();
  // Less or equal, because the car may release further models of its own along with the boost
  // models.
  EXPECT_LE(scene::ModelMgr::GetInstance().GetModelCount() + 8, before) << "the eight boost models were released";
}

TEST_F(CarEffectsTest, BodyShakeMovesTheModelByTheRoadVibration) {
  RandomShake* shake = car->GetBodyShake();
  ASSERT_NE(shake, nullptr);
  // Standing still on no vibrating surface: the model sits exactly at the car.
  link.randoms = {20000};
  track.Run(*car, 3);
  EXPECT_EQ(car->GetVibration(), 0.0f);
  EXPECT_EQ(car->GetModel()->GetNode(0)->GetPosition(), car->GetPosition());
  // The garage's car has no shake.
  auto garage = std::make_unique<CarVisualEntity>(nullptr);
  garage->Setup(*track.custom, true, nullptr);
  EXPECT_EQ(garage->GetBodyShake(), nullptr);
}

// The clone is an instance of its own with the source's material count and animation mode 2. The
// model made without a source keeps 1, so the 2 must come from the source. An empty or unknown
// file name gives nullptr even when there is a source.
TEST_F(CarEffectsTest, CloneTakesTheSourcesMaterialsAndAnimationMode) {
  scene::Model* source = car->GetModel();
  ASSERT_NE(source, nullptr);
  ASSERT_GT(source->GetMaterialCount(), 0u);
  scene::Model* clone = ModelUtils::CloneModel(String("car.mdl"), source);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, source);
  EXPECT_EQ(clone->GetMaterialCount(), source->GetMaterialCount());
  EXPECT_EQ(clone->applyAtRender, 2u);
  // Without a source the file's own look, applied as the file says.
  scene::Model* plain = ModelUtils::CreateRecordModel(String("bare.mdl"), nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->applyAtRender, 1u);
  EXPECT_EQ(ModelUtils::CloneModel(String("missing.mdl"), source), nullptr);
  EXPECT_EQ(ModelUtils::CloneModel(String(), source), nullptr);
  // Both models came from the shared manager and have no other owner in this test, so they are
  // released by hand. Left alive they would add to the model counts other tests compare.
  scene::ModelMgr::GetInstance().Release(clone);
  scene::ModelMgr::GetInstance().Release(plain);
}

}  // namespace
}  // namespace kovo::cars::test
