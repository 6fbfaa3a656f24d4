// The attack AI on the fake track in the level's real Bullet world: the look-ahead rays and the
// lanes they block, dodging, the speed factor, the finish, stunts and the shared attack positions.
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/tests/scene_fixtures.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/cars/car_input.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars::test {
namespace {

// Hears of retired opponents.
class RecordingControllerLink : public ControllerRaceLink {
 public:
  RecordingControllerLink() { ControllerRaceLink::Set(this); }
  // Uninstalls only while this link is still the current one, so a link installed later is not
  // removed by mistake.
  ~RecordingControllerLink() override {
    if (ControllerRaceLink::Get() == this) ControllerRaceLink::Set(nullptr);
  }
  // Keeps repeated reports as separate entries, which lets a test check that a controller is
  // reported exactly once.
  void OnRacerRetired(CarInputController* controller) override { retired.push_back(controller); }
  void CompleteMission() override { ++completed; }
  void FailMission() override { ++failed; }
  bool StartQTE() override { return false; }
  std::vector<CarInputController*> retired;
  int completed = 0;
  int failed = 0;
};

// The common scene: the player's car stands in lane 4 at distance 80 and is the level's focused
// car, the one the AI measures itself against. An AI car made at the default distance of 10
// therefore starts 70 behind it. Distance grows towards negative y.
class AiDrivingTest : public ::testing::Test {
 protected:
  static constexpr float kAiDistance = 10.0f;

  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    // The tests draw from std::rand, so a fixed seed makes each run repeat the same choices.
    std::srand(29);
    player = track.MakeCar(4, 100.0f, 80.0f);
    player->SetPlayer(true);
    track.level.SetFocusedCar(player.get());
  }
  // Tests with several scenes also call this by hand between them. It leaves the vector filled, so
  // such a caller must clear boxes afterwards; otherwise the run at the end of the test would
  // remove the same bodies from the world again.
  void TearDown() override {
    physics::PhysicsWorld* world = track.world();
    for (physics::PhysicsRigidBody* box : boxes) world->RemoveObject(box);
  }

  // An AI car with its controller, at rest and old enough to change lanes.
  std::unique_ptr<TestCar> MakeAiCar(int32_t lane, float distance = kAiDistance) {
    auto car = track.MakeCar(lane, 100.0f, distance);
    car->SetAge(1000);
    return car;
  }
  // A car whose chassis reaches down to the rays' height (0.5 above the road), at rest.
  std::unique_ptr<TestCar> MakeLowCar(int32_t lane, float distance) {
    const std::string xml = R"(<def><shape type="box" width="1.8" length="4" height="1" position="0 0 0.5"/></def>)";
    EXPECT_TRUE(lowChassis.LoadFromText(xml.data(), xml.size()));
    auto car = std::make_unique<TestCar>();
    car->SetPosition({FakeTrack::LaneX(lane), -distance, FakeTrack::kRestHeight});
    car->SetCarDef(track.carDef);
    EXPECT_TRUE(car->Init(track.custom->GetSpecs(), &lowChassis));
    car->ApplySpeeds(100.0f, 10000.0f);
    // The car is booked on the first chunk whatever its distance, so callers should pass a
    // distance that lies on that chunk.
    car->GetTrackPosition().chunk = 0;
    car->SetLane(lane);
    car->SetEnabled(true);
    return car;
  }
  std::unique_ptr<CarInputController> MakeController(TestCar* car, const AiInputParams& params = {}, int32_t kind = 0) {
    auto controller = std::make_unique<CarInputController>(nullptr, params, kind);
    controller->AttachRacer(car);
    controller->SetEnabled(true);
    return controller;
  }

  // A static box across a lane ahead of the AI car's start, with a surface flags word.
  physics::PhysicsRigidBody* AddBox(int32_t lane, float ahead, int32_t surface) {
    const std::string xml = R"(<def><shape type="box" width="2" length="1" height="2" position="0 0 1"/></def>)";
    auto def = std::make_unique<physics::ShapeDef>();
    EXPECT_TRUE(def->LoadFromText(xml.data(), xml.size()));
    physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
    physics::PhysicsRigidBody* box = factory->CreateRigidBody(factory->CreateShape(def.get(), surface));
    // Lets the look-ahead rays meet the box: their mask 67 (64 + 2 + 1) contains the box's group
    // 1, and the box's full mask contains their group 2.
    box->SetCollisionFilter(1, 0xFFFF);
    // The centre is measured from the default AI distance: 20 ahead puts it at y = -30 and the
    // near face at y = -29.5. For a car made at another distance, the ahead value no longer holds.
    box->SetTransform({FakeTrack::LaneX(lane), -(kAiDistance + ahead), 0.0f}, {});
    box->SetUserData(static_cast<GameEntity*>(track.chunks.front()));
    track.world()->AddObject(box);
    boxes.push_back(box);
    // The fixture owns the shape definition until it is destroyed, so clearing boxes between
    // scenes does not free it.
    defs.push_back(std::move(def));
    return box;
  }

  // The player's car moving forward at a speed (the vehicle measures it in the world's step).
  void SetPlayerSpeed(float metresPerSecond) {
    player->GetRigidBody()->SetLinearVelocity({0, -metresPerSecond, 0});
    track.world()->Step(20);
    ASSERT_GT(player->GetSpeed(), 0.0f);
  }

  // Runs the controller alone for 20 ms. The physics world is not stepped here, so cars stay where
  // the test put them, and a wait of 2000 ms takes 100 calls.
  CarInput Frame(CarInputController& controller) {
    CarInput out;
    controller.GetInput(&track.sequencer, nullptr, 20, &out);
    return out;
  }

  // Members are destroyed in reverse order: the player's car goes before the track it was made on,
  // and the controller link stays installed until both are gone.
  RecordingRaceLink race;
  RecordingControllerLink controllers;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight}};
  std::unique_ptr<TestCar> player;
  std::vector<physics::PhysicsRigidBody*> boxes;
  std::vector<std::unique_ptr<physics::ShapeDef>> defs;
  physics::ShapeDef lowChassis;
};

TEST_F(AiDrivingTest, HitsBlockLanesAndTheCarDodges) {
  // The lowest material that blocks a lane; the table's 19 counts as ground.
  constexpr int32_t kWall = 20;
  struct Hit {
    int32_t lane;
    float ahead;
    int32_t surface;
  };
  struct Case {
    const char* why;
    int32_t lane;  // the AI car's lane
    std::vector<Hit> hits;
    std::array<bool, 3> blocked;  // lanes 3, 4, 5
    int32_t targetLane;           // the lane change asked for (the car's target lane)
  };
  // With a lane still free, a car dodges only when its own lane is blocked, and from lane 4 it
  // prefers 3. With all three blocked it takes the farthest hit, and lane 4 wins a tie. The ramp
  // rows keep the blocking material: 0x400 | 20 still has 20 in its low byte, so the flag alone
  // must open the lane.
  const std::vector<Case> cases = {
      {"nothing ahead", 4, {}, {false, false, false}, 4},
      {"own lane: left when free", 4, {{4, 20, kWall}}, {false, true, false}, 3},
      {"own lane: right when left is blocked", 4, {{4, 20, kWall}, {3, 25, kWall}}, {true, true, false}, 5},
      {"lane 3 blocked: towards 5", 3, {{3, 20, kWall}}, {true, false, false}, 4},
      {"lane 3 and 4 blocked: two lanes", 3, {{3, 20, kWall}, {4, 30, kWall}}, {true, true, false}, 5},
      {"lane 5 and 4 blocked: two lanes", 5, {{5, 20, kWall}, {4, 30, kWall}}, {false, true, true}, 3},
      {"another lane blocked: no dodge", 4, {{3, 20, kWall}}, {true, false, false}, 4},
      {"all equal: 4 over 5 and 3", 3, {{3, 20, kWall}, {4, 20, kWall}, {5, 20, kWall}}, {true, true, true}, 4},
      {"all: 3 strictly farthest", 4, {{3, 30, kWall}, {4, 20, kWall}, {5, 20, kWall}}, {true, true, true}, 3},
      {"all: 3 and 4 tie, 4 wins", 4, {{3, 30, kWall}, {4, 30, kWall}, {5, 20, kWall}}, {true, true, true}, 4},
      {"all: 5 farthest", 4, {{3, 20, kWall}, {4, 25, kWall}, {5, 30, kWall}}, {true, true, true}, 5},
      {"ramp 0x400", 4, {{4, 20, 0x400 | kWall}}, {false, false, false}, 4},
      {"ramp 0x1000", 4, {{4, 20, 0x1000 | kWall}}, {false, false, false}, 4},
      {"ramp 0x2000", 4, {{4, 20, 0x2000 | kWall}}, {false, false, false}, 4},
      {"ground material", 4, {{4, 20, 19}}, {false, false, false}, 4},
      {"a lane outside the three is never its own", 6, {{5, 20, kWall}}, {false, false, true}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const Hit& hit : c.hits) AddBox(hit.lane, hit.ahead, hit.surface);
    // A new car and controller for each row, so that no lane change or timer carries over from the
    // row before.
    auto car = MakeAiCar(c.lane);
    auto controller = MakeController(car.get());
    Frame(*controller);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(controller->IsLaneBlocked(i), c.blocked[static_cast<size_t>(i)]) << "lane " << 3 + i;
    }
    // The lane change has only been asked for at this point, so the target place shows it and the
    // current lane does not.
    EXPECT_EQ(car->GetTargetPosition().lane, c.targetLane);
    for (size_t i = 0; i < c.hits.size(); ++i) {
      // Only rows that expect a blocked lane have a hit distance to compare; a ramp or ground hit
      // is skipped. A box 20 ahead must read 20 - 0.5 - 2.5 = 17.
      if (c.blocked[static_cast<size_t>(c.hits[i].lane - 3)]) {
        // The ray starts 2.5 ahead of the car's lane point; the box's near face is 0.5 before its centre.
        EXPECT_NEAR(controller->GetLaneDistance(c.hits[i].lane - 3), c.hits[i].ahead - 0.5f - 2.5f, 0.05f);
      }
    }
    TearDown();
    boxes.clear();
  }
}

TEST_F(AiDrivingTest, ChassisHitsBlockExceptThePlayersCar) {
  // The player's car 20 ahead in lane 4, another opponent 20 ahead in lane 5.
  player = MakeLowCar(4, kAiDistance + 20.0f);
  player->SetPlayer(true);
  // The level still points at the car from SetUp, which the assignment above has destroyed, so the
  // new one must be focused before a controller runs.
  track.level.SetFocusedCar(player.get());
  auto other = MakeLowCar(5, kAiDistance + 20.0f);
  auto car = MakeAiCar(3);
  auto controller = MakeController(car.get());
  Frame(*controller);
  EXPECT_FALSE(controller->IsLaneBlocked(0));
  EXPECT_FALSE(controller->IsLaneBlocked(1)) << "the player's chassis";
  EXPECT_TRUE(controller->IsLaneBlocked(2)) << "another chassis";
  // Half of the 4 long chassis and the ray's starting offset come off the distance between the
  // cars, which leaves 15.5.
  EXPECT_NEAR(controller->GetLaneDistance(2), 20.0f - 2.0f - 2.5f, 0.05f);
}

TEST_F(AiDrivingTest, TheSpeedFactorStaysWithinItsBounds) {
  struct Case {
    const char* why;
    float playerSpeedMs;
    float gain;
    float aiDistance;  // the player is at 80
    float minFactor, maxFactor;  // times the ratio
  };
  // The player stands at 80, so the first row is 70 behind and reaches the upper bound, while the
  // second is 120 ahead and reaches the lower one. Equal bounds pin the factor to one value: with
  // a ratio of 0.6 the rows expect 0.9, 0.0006 and 0.6.
  const std::vector<Case> cases = {
      {"far behind: at most 1.5", 20.0f, 10.0f, 10.0f, 1.5f, 1.5f},
      {"far ahead: at least 0.001", 20.0f, 10.0f, 200.0f, 0.001f, 0.001f},
      {"no gain: the ratio", 20.0f, 0.0f, 10.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetPlayerSpeed(c.playerSpeedMs);
    AiInputParams params;
    params.gettingCloseSpeed_k = c.gain;
    // A large chunk budget keeps the car from finishing, which would replace the factor under test
    // with a leaving speed.
    params.numberOfChunks = 100;
    auto car = MakeAiCar(6, c.aiDistance);  // lane 6: away from the player's lane
    auto controller = MakeController(car.get(), params);
    // Read after the world's step in SetPlayerSpeed, because the player's measured speed is the
    // upper part of the ratio.
    const float ratio = player->GetSpeed() / car->GetMaxSpeed();
    ASSERT_GT(ratio, 0.0f);
    Frame(*controller);
    // The 0.1 percent on either side allows for float rounding, as the bounds are often the exact
    // value expected.
    EXPECT_GE(controller->GetSpeedFactor(), ratio * c.minFactor * 0.999f);
    EXPECT_LE(controller->GetSpeedFactor(), ratio * c.maxFactor * 1.001f);
  }
}

TEST_F(AiDrivingTest, ACarWithoutTopSpeedGetsRatioZero) {
  auto car = track.MakeCar(6, 0.0f, kAiDistance);
  car->ApplySpeeds(0.0f, 10000.0f);
  // The player has to move here: a plain division of its speed by a top speed of 0 would give
  // infinity, and the test wants 0.
  SetPlayerSpeed(20.0f);
  auto controller = MakeController(car.get());
  const CarInput out = Frame(*controller);
  EXPECT_EQ(out.speedFactor, 0.0f);
  EXPECT_TRUE(std::isfinite(out.speedFactor));
}

TEST_F(AiDrivingTest, AfterItsChunksTheCarLeavesByKind) {
  SetPlayerSpeed(20.0f);
  struct Case {
    const char* why;
    int32_t kind;
    int32_t chunk;
    float factor;  // of the ratio; 0: not finished
  };
  // With a ratio of 0.6, a finished car of kind 1 gets 0.3 and drops back, while another kind gets
  // 0.72. A factor of 0 marks the row that must not finish, so no speed is compared there.
  const std::vector<Case> cases = {
      {"kind 1 falls back", 1, 2, 0.5f},
      {"other kinds speed away", 0, 2, 1.2f},
      {"within its chunk budget", 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AiInputParams params;
    params.numberOfChunks = 1;
    auto car = MakeAiCar(6);
    auto controller = MakeController(car.get(), params, c.kind);
    // Moved on after the controller is attached. With a budget of 1, chunk 1 is still inside it
    // and chunk 2 is past it.
    car->GetTrackPosition().chunk = c.chunk;
    const float ratio = player->GetSpeed() / car->GetMaxSpeed();
    const CarInput out = Frame(*controller);
    EXPECT_EQ(controller->IsFinished(), c.factor != 0.0f);
    if (c.factor != 0.0f) {
      EXPECT_FLOAT_EQ(out.speedFactor, ratio * c.factor);
    }
  }
}

TEST_F(AiDrivingTest, StuntsFollowTheDrivingState) {
  struct Case {
    int32_t state;
    bool stunt;
  };
  // State 1 is a jump, where the controller picks one of three tricks at random; states 2 to 4
  // always ask for a barrel roll, and 0 and 5 ask for nothing.
  const std::vector<Case> cases = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    auto car = MakeAiCar(6);
    auto controller = MakeController(car.get());
    car->SetMotionState(c.state);
    // Seeds twice with the same value: the first draw predicts the controller's choice, then the
    // generator is rewound so the controller gets that same number. This holds only while the
    // trick is the first thing the controller draws in the frame.
    std::srand(7);
    const int draw = std::rand() % 3;
    std::srand(7);
    const CarInput first = Frame(*controller);
    if (!c.stunt) {
      EXPECT_EQ(first.barrelRoll, 0);
      EXPECT_EQ(first.spin, 0);
      continue;
    }
    if (c.state == 1) {
      // A draw of 0 means a barrel roll, 1 a spin of 1 and 2 a spin of -1, so exactly one of the
      // two inputs is set.
      EXPECT_EQ(first.spin, draw == 2 ? -1 : draw == 1 ? 1 : 0);
      EXPECT_EQ(first.barrelRoll, draw == 0 ? 1 : 0);
    } else {
      EXPECT_EQ(first.barrelRoll, 1);
    }
    // The next stunt waits 1000 ms.
    for (int frame = 0; frame < 49; ++frame) {
      const CarInput next = Frame(*controller);
      // The absolute value keeps a spin of -1 from cancelling a barrel roll of 1 in the sum.
      EXPECT_EQ(next.barrelRoll + std::abs(next.spin), 0) << "frame " << frame;
    }
  }
}

TEST_F(AiDrivingTest, NoRacerOrDisabledGivesNoInput) {
  // This controller never gets a racer attached, so it has no car to drive.
  CarInputController loose(nullptr, AiInputParams{}, 0);
  EXPECT_EQ(Frame(loose).noInput, 1);
  auto car = MakeAiCar(6);
  auto controller = MakeController(car.get());
  controller->SetEnabled(false);
  EXPECT_EQ(Frame(*controller).noInput, 1);
  // Enabled again first, so that the missing player is the only thing left that can stop the
  // input.
  controller->SetEnabled(true);
  track.level.SetFocusedCar(nullptr);
  EXPECT_EQ(Frame(*controller).noInput, 1) << "no player: nothing to drive against";
}

// The look-ahead against Bullet's own closest-hit ray test with group 2 and mask 67 on the same
// world: the same object and distance, and the lanes blocked by the surfaces the scene gave.
TEST_F(AiDrivingTest, TheRaysAgreeWithBulletsRayTest) {
  constexpr int32_t kWall = 20;
  player = MakeLowCar(4, kAiDistance + 25.0f);
  player->SetPlayer(true);
  track.level.SetFocusedCar(player.get());
  auto other = MakeLowCar(5, kAiDistance + 15.0f);
  // What each body was given when it was made, by its Bullet object. The expected result is worked
  // out from this map and not from anything the controller reports.
  std::map<const btCollisionObject*, int32_t> surfaces;
  // Both chassis carry a material above 20 and would block alike; the player's is let through by
  // identity, not by its surface.
  surfaces[player->GetRigidBody()->GetBulletObject()] = 31;
  surfaces[other->GetRigidBody()->GetBulletObject()] = 31;
  struct Scene {
    const char* why;
    // Stored as floats for a compact table and cast back below. The largest value, 0x2000 | 20 =
    // 8212, is exact in a float.
    std::vector<std::array<float, 3>> boxes;  // lane, ahead, surface
  };
  // Just the closest hit counts. In the third scene the ramp at 8 hides the wall at 20 in the same
  // lane, so that lane stays open; in the second the ramp at 8 hides the other car at 15.
  const std::vector<Scene> scenes = {
      {"walls before the cars", {{3, 12, kWall}, {4, 8, kWall + 5}}},
      {"a ramp before the other car", {{5, 8, 0x400 | kWall}}},
      {"a ramp of kind 2 and a wall behind it", {{3, 8, 0x2000 | kWall}, {3, 20, kWall}}},
      {"the cars alone", {}},
  };
  btDiscreteDynamicsWorld* bullet = track.world()->GetBulletWorld();
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.why);
    for (const auto& box : scene.boxes) {
      physics::PhysicsRigidBody* body =
          AddBox(static_cast<int32_t>(box[0]), box[1], static_cast<int32_t>(box[2]));
      surfaces[body->GetBulletObject()] = static_cast<int32_t>(box[2]);
    }
    // Rebuilt in lane 3 for every scene, so an earlier dodge cannot shift the starting place of
    // the rays.
    auto car = MakeAiCar(3);
    auto controller = MakeController(car.get());
    Frame(*controller);
    for (int32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      math::Vec3 start, end;
      controller->GetLookAheadSegment(i, &start, &end);
      const btVector3 from(start.x, start.y, start.z), to(end.x, end.y, end.z);
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      callback.m_collisionFilterGroup = 2;
      callback.m_collisionFilterMask = 67;
      bullet->rayTest(from, to, callback);
      bool blocked = false;
      if (callback.hasHit()) {
        // A hit on a body that is not in the map would mean the scene holds something unexpected,
        // and the test stops there.
        ASSERT_EQ(surfaces.count(callback.m_collisionObject), 1u);
        const int32_t surface = surfaces[callback.m_collisionObject];
        const bool ramp = (surface & (0x400 | 0x1000 | 0x2000)) != 0;
        const bool playerChassis = callback.m_collisionObject == player->GetRigidBody()->GetBulletObject();
        // The low byte is the material and the higher bits are flags. 0x414 has material 20 but
        // carries 0x400, so it does not block; 25 has no ramp flag and does.
        blocked = !ramp && (surface & 0xFF) >= 20 && !playerChassis;
        physics::PhysicsRayHit hit;
        // Checks the engine's own ray call against Bullet as well, so a failure shows whether the
        // ray test or the controller's reading of its hit is at fault.
        ASSERT_TRUE(track.world()->RayTest(start, end, 2, 67, hit, {}, {}));
        EXPECT_EQ(hit.object->GetBulletObject(), callback.m_collisionObject);
        EXPECT_EQ(hit.material, surface);
      }
      EXPECT_EQ(controller->IsLaneBlocked(i), blocked);
      // Bullet gives the hit as a fraction of the ray, so the ray's length turns it into a
      // distance from the ray's start. A free lane reports 55, although the ray itself is shorter
      // because it starts 2.5 ahead of the car.
      const float expected = blocked ? callback.m_closestHitFraction * (to - from).length() : 55.0f;
      EXPECT_NEAR(controller->GetLaneDistance(i), expected, 1e-4f);
    }
    TearDown();
    boxes.clear();
  }
}

TEST_F(AiDrivingTest, DebugDrawShowsTheThreeRays) {
  video::testing::RecordingDriver driver;
  video::Painter painter{5000, 4, 4};
  auto car = MakeAiCar(4);
  auto controller = MakeController(car.get());
  Frame(*controller);
  // The painter's material has two passes that test and write depth and cull: the rays are drawn
  // over everything, from both sides, in every pass.
  video::Material tested;
  tested.SetTechnique(scene::test::MakeTechnique({0, 1}));
  ASSERT_EQ(tested.GetPassCount(), 2u);
  painter.SetMaterial(tested);
  controller->DebugDraw(painter);
  ASSERT_EQ(painter.GetBatches().size(), 1u);
  EXPECT_EQ(painter.GetBatches()[0].kind, video::Painter::kKindLine);
  EXPECT_EQ(painter.GetBatches()[0].count, 3u);
  const video::Material* drawn = painter.GetMaterial();
  ASSERT_EQ(drawn->GetPassCount(), 2u);
  for (uint32_t pass = 0; pass < 2; ++pass) {
    // The cast is needed because the state is reached through a non-const accessor; the test just
    // reads the flags.
    const uint8_t flags = const_cast<video::Material*>(drawn)->EditRenderState(pass).flags;
    EXPECT_EQ(flags & (video::RenderState::kDepthTest | video::RenderState::kDepthWrite | video::RenderState::kCulling), 0)
        << "pass " << pass;
  }

  // The player's controller draws only while the player drives.
  video::Painter playerPainter{5000, 4, 4};
  // No racer is attached, so this also checks that drawing works for a controller without a car.
  PlayerInputController playerController(nullptr, AiInputParams{}, PlayerInputBlock{});
  playerController.SetMode(PlayerInputController::kAutopilot);
  playerController.DebugDraw(playerPainter);
  EXPECT_TRUE(playerPainter.GetBatches().empty());
  playerController.SetMode(PlayerInputController::kNormal);
  playerController.DebugDraw(playerPainter);
  EXPECT_EQ(playerPainter.GetBatches().size(), 1u);
}

// Controllers on cars away from the player, all drawing a new position on the same frame.
class AttackPositionsTest : public AiDrivingTest {
 protected:
  // Places cars in lanes 1 and 6 in turn, 200 apart: at 20, 220, 420 and so on, clear of the
  // player's lane and of each other.
  void MakeField(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      cars.push_back(MakeAiCar(i % 2 == 0 ? 1 : 6, 20.0f + 200.0f * static_cast<float>(i)));
      AiInputParams params;
      params.numberOfChunks = 100;
      field.push_back(MakeController(cars.back().get(), params));
    }
    // Done once all controllers exist, so their 2000 ms waits start together and end on the same
    // frame.
    for (auto& controller : field) controller->GetAway();
  }
  void RunFrames(int frames) {
    for (int f = 0; f < frames; ++f) {
      // Within a frame the controllers run in field order, so an earlier one draws its position
      // before a later one.
      for (auto& controller : field) Frame(*controller);
    }
  }
  // Declared before the controllers, so at destruction the controllers go first, while the cars
  // they drive still exist.
  std::vector<std::unique_ptr<TestCar>> cars;
  std::vector<std::unique_ptr<CarInputController>> field;
};

TEST_F(AttackPositionsTest, NoPositionIsHeldTwiceAndTheDrawEnds) {
  for (size_t count : {2u, 6u, 7u}) {
    SCOPED_TRACE(count);
    // Controllers before cars, for the same reason. The position tables are shared by all
    // controllers, so positions held in the last round must be free again before the next.
    field.clear();
    cars.clear();
    MakeField(count);
    RunFrames(101);  // the 2000 ms wait and one frame more
    std::set<int32_t> held;
    size_t holding = 0;
    for (auto& controller : field) {
      const int32_t position = controller->GetPosition();
      // Six positions can be held at once, so with 7 cars one finds none free and stays on hold
      // with its timer running.
      if (position == CarInputController::kHold) {
        ++holding;
        EXPECT_GT(controller->GetWaitTimer(), 0) << "waits for a free position";
        continue;
      }
      ASSERT_LT(position, CarInputController::kTablePositions);
      EXPECT_TRUE(held.insert(position).second) << "position " << position << " twice";
      EXPECT_TRUE(CarInputController::IsPositionTaken(position));
    }
    EXPECT_EQ(holding, count > 6 ? count - 6 : 0);
    // A freed position goes to the one waiting.
    if (count == 7) {
      // Remembered before Retire, which changes it. Nothing else is free, so the last controller
      // in the field, the one left waiting, must end up with this very number.
      const int32_t freed = field.front()->GetPosition();
      field.front()->Retire();
      RunFrames(101);
      EXPECT_EQ(field.back()->GetPosition(), freed);
    }
  }
}

TEST_F(AttackPositionsTest, RetiringAndRetiredPositionsNeverTouchTheTables) {
  MakeField(1);
  CarInputController& controller = *field.front();
  RunFrames(101);
  controller.Retire();
  EXPECT_EQ(controller.GetPosition(), CarInputController::kRetiring);
  EXPECT_FALSE(controller.IsAttacking());
  // Called on purpose after retiring: releasing or getting away must not mark an attack in the
  // tables for a car that has left the fight.
  controller.ReleasePosition();
  controller.GetAway();
  RunFrames(5);
  for (int32_t position = 0; position < CarInputController::kTablePositions; ++position) {
    EXPECT_FALSE(CarInputController::IsPositionAttacking(position));
  }
  EXPECT_FALSE(CarInputController::IsPositionTaken(7));
  EXPECT_FALSE(CarInputController::IsPositionAttacking(8));
  // Cleared inside the test so the destructor runs while the car still exists.
  field.clear();  // destruction at position 7
}

TEST_F(AttackPositionsTest, GettingAwayFromASidePositionChangesLaneAway) {
  MakeField(6);
  RunFrames(100);  // every wait ends on the last frame: positions drawn, no approach yet
  for (size_t i = 0; i < field.size(); ++i) {
    CarInputController& controller = *field[i];
    TestCar& car = *cars[i];
    const int32_t position = controller.GetPosition();
    SCOPED_TRACE(position);
    // Read before GetAway, since the expected target is counted from the lane the car is in now.
    const int32_t lane = car.GetTrackPosition().lane;
    controller.GetAway();
    EXPECT_EQ(controller.GetWaitTimer(), 2000);
    EXPECT_FALSE(CarInputController::IsPositionTaken(position));
    const bool left = position == CarInputController::kLeft || position == CarInputController::kStopLeft;
    const bool right = position == CarInputController::kRight || position == CarInputController::kStopRight;
    // Both left positions ask for one lane lower, both right ones for one higher, and the others
    // keep their lane. From lane 1, a left position asks for 0 and a right one for 2.
    EXPECT_EQ(car.GetTargetPosition().lane, lane + (left ? -1 : right ? 1 : 0));
  }
}

TEST_F(AiDrivingTest, ARetiringCarEndsRetiredAndTheRaceManagerHears) {
  // The player in lane 3, the opponent beside it in lane 5.
  player = track.MakeCar(3, 100.0f, 50.0f);
  player->SetPlayer(true);
  track.level.SetFocusedCar(player.get());
  auto car = MakeAiCar(5, 50.0f);
  AiInputParams params;
  params.numberOfChunks = 100;
  auto controller = MakeController(car.get(), params);
  controller->Retire();
  EXPECT_EQ(controller->GetPosition(), CarInputController::kRetiring);
  // The car already counts as retired while it is still retiring, before the race hears of it.
  EXPECT_TRUE(controller->IsRetired());
  // The first frame starts the strike and the second completes it, so the two calls must stay
  // separate for the flag to be checked in between.
  Frame(*controller);
  EXPECT_FALSE(CarInputController::IsRetireFlagSet()) << "the strike started and cleared the flag";
  Frame(*controller);
  EXPECT_EQ(controller->GetPosition(), CarInputController::kRetired);
  EXPECT_EQ(controllers.retired, (std::vector<CarInputController*>{controller.get()}));
  // Further frames in the retired state must not report the controller again.
  for (int frame = 0; frame < 5; ++frame) Frame(*controller);
  EXPECT_EQ(controllers.retired.size(), 1u) << "told once";
  EXPECT_EQ(car->GetTargetPosition().lane, 5);
}

TEST_F(AiDrivingTest, ARetiringCarFarAheadWaitsWithoutTheRetireFlag) {
  auto car = MakeAiCar(5, 150.0f);  // 70 ahead of the player
  auto controller = MakeController(car.get());
  controller->Retire();
  // In contrast to a car level with the player, this one may not start its strike, so it is still
  // retiring after the frame.
  Frame(*controller);
  EXPECT_FALSE(CarInputController::IsRetireFlagSet());
  EXPECT_EQ(controller->GetPosition(), CarInputController::kRetiring);
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

// An attack from behind holds the attacker on its lane: its own unforced changes away from it
// are refused until it gets away.
TEST_F(AiDrivingTest, AnAttackFromBehindHoldsTheLaneUntilTheCarGetsAway) {
  // In the player's lane and 10 behind it, which is inside the attack distance of 50 set below, so
  // the first frame is enough to start the attack.
  auto car = MakeAiCar(4, 70.0f);
  AiInputParams params;
  params.numberOfChunks = 100;
  params.behindAttackMinDistance = 50.0f;
  params.waitingForAttackTimeMill = 1000;
  auto controller = MakeController(car.get(), params);
  // Attaching alone gives this position, with no wait; the lane is not held until the attack
  // itself starts.
  ASSERT_EQ(controller->GetPosition(), CarInputController::kBehind);
  EXPECT_EQ(car->GetHeldLane(), -1);
  Frame(*controller);
  ASSERT_EQ(car->GetHeldLane(), 4) << "the attack started on the player's lane";
  EXPECT_FALSE(car->ChangeLane(1, car->GetLaneChangeSpan(), false)) << "no unforced change off the held lane";
  EXPECT_FALSE(car->IsChangingLane());
  controller->GetAway();
  EXPECT_EQ(car->GetHeldLane(), -1);
  // The same call that was refused above now succeeds, which shows that the held lane was the
  // reason.
  EXPECT_TRUE(car->ChangeLane(1, car->GetLaneChangeSpan(), false));
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

// An impact during an attack from behind abandons it: the timers end and the held lane is let go.
TEST_F(AiDrivingTest, AnImpactDuringAnAttackAbandonsIt) {
  auto car = MakeAiCar(4, 70.0f);
  AiInputParams params;
  params.numberOfChunks = 100;
  params.behindAttackMinDistance = 50.0f;
  params.waitingForAttackTimeMill = 1000;
  auto controller = MakeController(car.get(), params);
  Frame(*controller);
  // The attack must be running first; without this check, the zero timer at the end would prove
  // nothing.
  ASSERT_GT(controller->GetAttackTimer(), 0);
  ASSERT_EQ(car->GetHeldLane(), 4);
  car->Update();  // the impact detector's first sample
  car->GetRigidBody()->SetAwake(true);
  // A jump from rest to a strong sideways and forward speed between two updates, which the
  // detector takes for an impact.
  car->GetRigidBody()->SetLinearVelocity({12.0f, -30.0f, 0.0f});
  car->Update();
  ASSERT_TRUE(car->HasImpact());
  Frame(*controller);
  EXPECT_EQ(controller->GetAttackTimer(), 0);
  EXPECT_EQ(car->GetHeldLane(), -1);
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

// On a chunk away from the world's origin the rays start at the car and reach a wall 30 ahead of
// it: lane points are relative to their chunk, whose position takes them into the world.
TEST_F(AiDrivingTest, TheRaysFollowTheCarOntoLaterChunks) {
  // Far enough to leave the first chunk, so a ray that ignored the chunk's position would be off
  // by a whole chunk length.
  constexpr float kCarDistance = FakeTrack::kLength + 10.0f;  // 10 into the second chunk
  player = track.MakeCar(4, 100.0f, kCarDistance + 80.0f);
  player->GetTrackPosition().chunk = 1;
  player->SetPlayer(true);
  track.level.SetFocusedCar(player.get());
  auto car = MakeAiCar(4, kCarDistance);
  car->GetTrackPosition().chunk = 1;
  // The target place is moved as well, so that the car's current and target places name the same
  // chunk.
  car->GetTargetPosition().chunk = 1;
  // The wall 30 ahead of the car in its lane, in world space.
  const std::string xml = R"(<def><shape type="box" width="2" length="1" height="2" position="0 0 1"/></def>)";
  // Built by hand because AddBox measures from the default AI distance and ties its box to the
  // first chunk.
  auto def = std::make_unique<physics::ShapeDef>();
  ASSERT_TRUE(def->LoadFromText(xml.data(), xml.size()));
  physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
  physics::PhysicsRigidBody* wall = factory->CreateRigidBody(factory->CreateShape(def.get(), 20));
  wall->SetCollisionFilter(1, 0xFFFF);
  wall->SetTransform({FakeTrack::LaneX(4), -(kCarDistance + 30.0f), 0.0f}, {});
  wall->SetUserData(static_cast<GameEntity*>(track.chunks[1]));
  track.world()->AddObject(wall);
  boxes.push_back(wall);
  defs.push_back(std::move(def));

  auto controller = MakeController(car.get());
  Frame(*controller);
  math::Vec3 start, end;
  // Index 1 is lane 4, the car's own.
  controller->GetLookAheadSegment(1, &start, &end);
  EXPECT_NEAR(start.x, FakeTrack::LaneX(4), 0.05f);
  EXPECT_NEAR(start.y, -(kCarDistance + 2.5f), 0.05f) << "2.5 ahead of the car";
  EXPECT_NEAR(start.z, 0.5f, 0.05f);
  // The reach of 55 counts from the car, not from the ray's start, so the ray is about 52.5 long.
  EXPECT_NEAR(end.y, -(kCarDistance + 55.0f), 0.05f);
  EXPECT_TRUE(controller->IsLaneBlocked(1));
  // The result is 27, the same as it would be on the first chunk.
  EXPECT_NEAR(controller->GetLaneDistance(1), 30.0f - 0.5f - 2.5f, 0.05f);
}

}  // namespace
}  // namespace kovo::cars::test
