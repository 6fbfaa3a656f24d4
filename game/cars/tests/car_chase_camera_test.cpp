// The chase camera behind a real car: the level's focused car reaches the car camera's set-ups
// through the real director, the camera follows the car as it drives on the fake track, and the
// car's chase state answers what the car is doing.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/ext/camera_manager.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/score_sink.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/camera_director.h"
#include "game/level/camera_rig.h"
#include "game/level/car_camera.h"
#include "game/level/tests/camera_test_support.h"

namespace kovo::cars {
namespace {

using math::Vec3;
using test::ChunkKind;
using test::FakeTrack;

// Turns degrees into radians, the unit in which the camera's field of view is compared.
constexpr float kDeg = math::kPi / 180.0f;

// The rig installed before the level is made, so the level's own director drives the cameras.
struct RigInstalled {
  // The maker is shared by all levels, so it is taken away again at the end; levels made by later
  // tests would otherwise still get this rig.
  RigInstalled() { InstallCameraRig(); }
  ~RigInstalled() { GameLevel::SetCameraRigMaker(nullptr); }
};

// A car on a two-chunk track with the real camera director and a chase set-up loaded from records
// written in memory. If loading fails, the constructor returns early and director, chase and car
// stay null, so tests assert loaded before they use them.
struct ChaseFixture {
  ChaseFixture() {
    camera_test::AddClass(cameraRecords, "CameraCarDef", camera_test::ChaseKeys());
    // The path key names the "central" entity written below, which ties the car camera to the same
    // chase set-up that the fixture later looks up. Both names must stay equal.
    const std::vector<camera_test::RecordKey> carKeys = {camera_test::PathKey("CentralLaneCam", "central"),
                                                          camera_test::FloatKey("LaneSwitchDelay", 0.0f)};
    camera_test::AddClass(cameraRecords, "CameraCar", carKeys);
    level_test::FolderWriter top("Top");
    top.AddEntity("CameraCarDef", camera_test::Entity("central", camera_test::ChaseKeys()))
        .AddEntity("CameraCar", camera_test::Entity("carCamera", carKeys));
    loaded = track.loaded && cameraRecords.Load(top);
    auto* rig = dynamic_cast<CameraRig*>(track.level.GetCameraRig());
    if (!loaded || rig == nullptr) return;
    director = &rig->GetDirector();
    chase = cameraRecords.FindAs<CameraCarDef>("central");
    // Level start: the gameplay slot on; race start: the forced switch to the normal chase.
    director->SetSlotActive(CameraDirector::kGameplaySlot, true, 0);
    director->SetCarCameraModeValue(1);
    director->SetCarCameraMode(0, 0);
    car = track.MakeCar(4, 100.0f);
  }
  // Frames of 20 ms: the car, the world, the wheels, then the chase step and the manager.
  void Run(int frames) {
    // The car moves before the chase step and the manager update, so the camera works from this
    // frame's position. Clocks, chase and manager all advance by the same 20 ms; a different step
    // in one of them would let them drift apart.
    for (int i = 0; i < frames; ++i) {
      track.Run(*car, 1);
      clocks.Advance(20);
      chase->Step(20);
      track.level.GetCameraManager()->Update(20);
    }
  }
  kovo::CameraController* Active() const { return track.level.GetCameraManager()->GetActiveController(); }

  // Must stay the first member: members are built in the order they are declared, and the maker
  // has to be in place before the track makes its level.
  RigInstalled rig;
  camera_test::TestClocks clocks;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  test::RecordingRaceLink link;
  level_test::RecordFixture cameraRecords;
  // The director and the chase set-up are only borrowed, from the level's rig and from the
  // records, and are not freed here.
  CameraDirector* director = nullptr;
  CameraCarDef* chase = nullptr;
  // Declared after the track, the link and the records, so the car is destroyed before them.
  std::unique_ptr<test::TestCar> car;
  bool loaded = false;
};

TEST(CarChaseCamera, TheFocusedCarIsFollowedFromBehindAsItDrives) {
  ChaseFixture f;
  ASSERT_TRUE(f.loaded);
  ASSERT_NE(f.chase, nullptr);
  ASSERT_NE(f.director->GetCarCameraEntity(), nullptr);
  f.track.level.SetFocusedCar(f.car.get());
  ASSERT_EQ(f.chase->GetTarget(), static_cast<ChaseCameraCar*>(f.car.get())) << "the level's focus reaches the set-up";
  ASSERT_EQ(f.chase->GetController()->GetTarget(), f.car->GetCameraTarget());
  ASSERT_EQ(f.Active(), f.chase->GetController()) << "the normal chase is the active camera";

  f.car->SetThrottleInput(1.0f);
  // 150 frames of 20 ms are 3 seconds at full throttle, enough to pass the 30 units checked below.
  f.Run(150);
  const Vec3 carAt = f.car->GetPosition();
  ASSERT_LT(carAt.y, -30.0f) << "the car drove along its lane (forward is -y)";
  const Vec3 cameraAt = f.Active()->GetPosition();
  // Forward is -y, so a camera behind the car has a positive y here.
  const Vec3 back = cameraAt - carAt;
  EXPECT_GT(back.y, 4.0f) << "the camera stays behind the car";
  EXPECT_LT(back.y, 14.0f);
  EXPECT_NEAR(back.x, 0.0f, 1.5f) << "on the car's lane";
  EXPECT_GT(back.z, 1.0f) << "above it";
  // The field of view follows the speed the car is allowed: 60 degrees and 10 over 200 km/h.
  const float allowed = f.car->GetCurrentTopSpeed();
  EXPECT_GT(allowed, 0.0f);
  // Uses the allowed speed and not the one driven: at 100 the angle is 60 + 10 * 100 / 200 = 65
  // degrees.
  EXPECT_NEAR(f.chase->GetController()->GetFov(), (60.0f + 10.0f * allowed / 200.0f) * kDeg, 1e-3f);

  f.track.level.SetFocusedCar(nullptr);
  EXPECT_EQ(f.chase->GetTarget(), nullptr) << "losing the focus drops the car";
}

// All cases act on one car in the order listed, so each starts from what the one before left
// behind. A case moved or removed can change the result of those after it.
TEST(CarChaseCamera, TheChaseStateAnswersWhatTheCarDoes) {
  ChaseFixture f;
  ASSERT_TRUE(f.loaded);
  test::TestCar& car = *f.car;
  f.Run(20);  // settle on the road
  ASSERT_TRUE(car.AllWheelsOnGround());
  struct Case {
    const char* why;
    std::function<void(ChaseFixture&)> act;
    // Gets a state taken after the action, and the car to compare it with.
    std::function<void(const ChaseCarState&, const CarEntity&)> check;
  } cases[] = {
      {"speeds come from the car's statistics, its body and its physics model",
       [](ChaseFixture& g) {
         g.car->SetThrottleInput(1.0f);
         g.Run(30);
       },
       [](const ChaseCarState& s, const CarEntity& c) {
         EXPECT_FLOAT_EQ(s.maxSpeed, 100.0f);
         // Nitro's extra speed is part of the allowed speed, while maxSpeed above stays at the
         // car's statistic.
         EXPECT_FLOAT_EQ(s.currentTopSpeed, c.GetBaseSpeed() + c.GetNitroExtraSpeed());
         EXPECT_FLOAT_EQ(s.signedSpeed, c.GetSpeed());
         EXPECT_GT(s.signedSpeed, 1.0f);
         EXPECT_FLOAT_EQ(s.physicsTopSpeed, c.GetSpecsMaxSpeed());
         EXPECT_TRUE(s.allWheelsOnGround);
         EXPECT_FALSE(s.inAir);
         EXPECT_TRUE(s.activeDriving);
         EXPECT_FALSE(s.justLanded);
         const Vec3 v = c.GetVelocity();
         EXPECT_FLOAT_EQ(s.linearVelocity.y, v.y);
       }},
      {"a change towards the higher lanes is positive",
       [](ChaseFixture& g) {
         ASSERT_TRUE(g.car->ChangeLane(1, 20.0f, true));
         // 200 ms only, so that the change is still under way when its progress is read.
         g.Run(10);
       },
       [](const ChaseCarState& s, const CarEntity& c) {
         EXPECT_GT(s.laneChangeAmount, 0.0f);
         EXPECT_FLOAT_EQ(s.laneChangeAmount, c.GetLaneChangeProgress());
       }},
      {"and towards the lower lanes negative",
       [](ChaseFixture& g) {
         // Gives the change to lane 1 two seconds before the car is sent back to lane 0.
         g.Run(100);
         ASSERT_TRUE(g.car->ChangeLane(0, 20.0f, true));
         g.Run(10);
       },
       [](const ChaseCarState& s, const CarEntity& c) { EXPECT_FLOAT_EQ(s.laneChangeAmount, -c.GetLaneChangeProgress()); }},
      {"the stunt state and the stunt code's values pass through",
       [](ChaseFixture& g) {
         // Set directly and read without a frame in between, so no update can replace the values
         // before the check.
         g.car->SetMotionState(3);
         g.car->SetLandingState(1);
         g.car->SetOnAir(1.0f);
       },
       [](const ChaseCarState& s, const CarEntity&) {
         EXPECT_EQ(s.motionState, 3);
         EXPECT_EQ(s.landingState, 1);
         EXPECT_FLOAT_EQ(s.verticalPushValue, 1.0f);
       }},
      {"a wreck stops the crash timer",
       [](ChaseFixture& g) {
         // Takes back the stunt values of the case before, as the car is shared.
         g.car->SetMotionState(0);
         g.car->SetOnAir(0.0f);
         g.car->SetWrecked(true);
       },
       [](const ChaseCarState& s, const CarEntity&) {
         EXPECT_TRUE(s.wrecked);
         EXPECT_FALSE(s.crashTimerRunning);
       }},
      {"a respawn runs it while its invulnerability lasts",
       [](ChaseFixture& g) {
         g.car->SetWrecked(false);
         // No frame runs before the check, so the invulnerability cannot have run out.
         g.car->Respawn({FakeTrack::LaneX(4), -60.0f, FakeTrack::kRestHeight}, 50.0f, 60000);
       },
       [](const ChaseCarState& s, const CarEntity&) {
         EXPECT_FALSE(s.wrecked);
         EXPECT_TRUE(s.crashTimerRunning);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.act(f);
    c.check(car.GetChaseState(), car);
  }
}

// The landing flag marks a change, not a state: it needs an update in the air followed by one on
// the ground.
TEST(CarChaseCamera, LandingIsReportedOnTheOneUpdateTheWheelsTouchAgain) {
  ChaseFixture f;
  ASSERT_TRUE(f.loaded);
  test::TestCar& car = *f.car;
  f.Run(20);
  ASSERT_FALSE(car.GetChaseState().inAir);
  // The wheels as Bullet finds them with the car put high above the road, then back on it.
  const auto placeAt = [&](float z) {
    car.SetPosition({FakeTrack::LaneX(4), car.GetPosition().y, z});
    // Bullet does not simulate a sleeping body, and a car that has settled on the road may be
    // asleep.
    car.GetRigidBody()->SetAwake(true);
    // The order is that of a frame: the world moves, the wheels look for the road, and the car's
    // update then compares their contact with the one before.
    f.track.world()->Step(20);
    car.UpdateWheels(20);
    car.Update();
  };
  placeAt(3.0f);
  ChaseCarState state = car.GetChaseState();
  EXPECT_TRUE(state.inAir);
  EXPECT_FALSE(state.allWheelsOnGround);
  EXPECT_FALSE(state.justLanded);
  EXPECT_GT(state.verticalPhysicsValue, 1.5f) << "high above the road";
  placeAt(FakeTrack::kRestHeight);
  state = car.GetChaseState();
  EXPECT_FALSE(state.inAir);
  EXPECT_TRUE(state.justLanded) << "the update after the wheels touched";
  EXPECT_LT(state.verticalPhysicsValue, 1.5f);
  // The same height again: the wheels were already down, so the flag must have gone.
  placeAt(FakeTrack::kRestHeight);
  EXPECT_FALSE(car.GetChaseState().justLanded) << "only once";
}

// The slide value is the sideways part of the velocity divided by its length, positive to the
// car's right, so it lies between -1 and 1.
TEST(CarChaseCamera, SlideAndDriftAreSignedByTheirSide) {
  ChaseFixture f;
  ASSERT_TRUE(f.loaded);
  test::TestCar& car = *f.car;
  f.Run(20);
  physics::PhysicsRigidBody* rigid = car.GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  const Vec3 right = math::Quaternion::Rotate(car.GetRotation(), Vec3::Right);
  // 3 to the right and 4 forward make a speed of 5, so the slide is 3 / 5 = 0.6.
  rigid->SetLinearVelocity(right * 3.0f + math::Quaternion::Rotate(car.GetRotation(), Vec3::Forward) * 4.0f);
  EXPECT_NEAR(car.GetChaseState().slideValue, 0.6f, 1e-4f);
  // Purely to the left: -3 / 3 = -1.
  rigid->SetLinearVelocity(right * -3.0f);
  EXPECT_NEAR(car.GetChaseState().slideValue, -1.0f, 1e-4f);
  // With no speed the length is 0, and the answer must be 0 rather than the NaN of 0 / 0.
  rigid->SetLinearVelocity({});
  EXPECT_FLOAT_EQ(car.GetChaseState().slideValue, 0.0f) << "a car at rest does not slide";
  EXPECT_FLOAT_EQ(car.GetChaseState().driftAmount, 0.0f) << "no drift without drifting";
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

// A score sink standing for the run's score keeper.
class StandInSink : public ScoreSink {
 public:
  // Installs itself as the one global sink for as long as it lives.
  StandInSink() { ScoreSink::Set(this); }
  ~StandInSink() override {
    // Clears the global only while it still points here, so a sink installed later is not removed.
    if (ScoreSink::Get() == this) ScoreSink::Set(nullptr);
  }
  void AnnounceCombo(int32_t) override {}
  void OnTakedown() override {}
  void OnNearMiss(int32_t) override {}
  uint32_t AddCoins(uint32_t amount, int32_t) override { return amount; }
  void OnPickupCollected(int32_t) override {}
  void OnGoldenPartCollected(int32_t) override {}
  void OnWrongJump() override {}
  void OnCarEvent() override {}
  void OnHighFlyer() override {}
  ::ScoreKeeper* GetKeeper() override { return keeper; }
  ::ScoreKeeper* keeper = reinterpret_cast<::ScoreKeeper*>(&marker);
  // Lends the keeper pointer a unique address that is not null. There is no real keeper behind it,
  // so the pointer may be compared but not used.
  int marker = 0;
};

// Adds the two conditions one at a time, a sink and then the player's car, so each null answer has
// a single cause that differs from the final case.
TEST(CarScoreKeeper, OnlyThePlayersCarReachesTheScoreKeeper) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  auto car = track.MakeCar(4);
  EXPECT_EQ(car->GetScoreKeeperIfPlayer(), nullptr) << "no score keeper installed";
  StandInSink sink;
  EXPECT_EQ(car->GetScoreKeeperIfPlayer(), nullptr) << "not the player's car";
  car->SetPlayer(true);
  EXPECT_EQ(car->GetScoreKeeperIfPlayer(), sink.keeper);
}

}  // namespace
}  // namespace kovo::cars
