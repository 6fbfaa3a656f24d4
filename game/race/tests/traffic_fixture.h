#pragma once

// Traffic cars on the car tests' fake track (straight chunks of eight lanes along -Y in the
// level's real Bullet world) with the real player car, a collision shape file in a scratch
// folder read by the real shape manager, and the race links answered by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_random.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/shape_def.h"
#include "engine/scene/camera.h"
#include "engine/stream/stream_mgr.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/race_links.h"
#include "game/race/tests/traffic_records.h"
#include "game/race/traffic_car.h"
#include "game/race/traffic_car_def.h"
#include "game/level/tests/neutral_race_links.h"

namespace race_test {

using kovo::cars::test::ChunkKind;
using kovo::cars::test::FakeTrack;
using kovo::cars::test::TestCar;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// A scratch folder mounted as the stream manager's root, with the traffic car's shape: a box
// 2 wide, 4 long and 1.5 high standing on the ground.
class ShapeFolder {
 public:
  ShapeFolder() {
    char pattern[] = "/tmp/traffic_shapes_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.c_str()), kovo::String());
    Write("traffic.xml", R"(<def><shape type="box" width="2" length="4" height="1.5" position="0 0 0.75"/></def>)");
  }
  ~ShapeFolder() {
    kovo::stream::StreamMgr::DestroyInstance();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream(folder_ / name) << text;
    kovo::stream::StreamMgr::GetInstance().RescanAll();
  }

 private:
  std::filesystem::path folder_;
};

// The race as traffic sees it: the player's car, the live cars, the playing state, takedowns.
class TrafficLinks : public level_test::NeutralRaceManagerLink, public TrafficRaceLink {
 public:
  TrafficLinks() {
    RaceManagerLink::Set(this);
    TrafficRaceLink::Set(this);
  }
  ~TrafficLinks() override {
    if (RaceManagerLink::Get() == this) RaceManagerLink::Set(nullptr);
    if (TrafficRaceLink::Get() == this) TrafficRaceLink::Set(nullptr);
  }
  GameEntity* AsRacer(GameEntity* entity) override { return kovo::TypeCast<RacerEntity>(entity) ? entity : nullptr; }
  void OnCheckpoint(Checkpoint*, GameEntity*) override {}
  GameEntity* GetPlayerCar() override { return player; }
  bool IsLiveCar(const GameEntity* entity) override {
    return std::find(live.begin(), live.end(), entity) != live.end();
  }
  bool IsPlaying() override { return playing; }
  void OnTakedown() override { ++takedowns; }

  GameEntity* player = nullptr;
  std::vector<const GameEntity*> live;
  bool playing = true;
  int takedowns = 0;
};

// A definition record loaded into its own database (made before the track, so that the track's
// database is the current one).
struct TrafficDefRecord {
  explicit TrafficDefRecord(const DefValues& values) {
    TuningRecord record("TrafficCarDef", TrafficCarDefKeys());
    FillTrafficCarDef(record, values);
    EXPECT_TRUE(record.UnknownKeys().empty());
    EXPECT_TRUE(record.Load(fixture));
    def = fixture.FindAs<TrafficCarDef>("tuning");
  }
  level_test::RecordFixture fixture;
  TrafficCarDef* def = nullptr;
};

// A breakable car at a share of the player's speed, with the shape above.
inline DefValues BaseTrafficDef() {
  return {{"ShapeDefName", "traffic.xml"}, {"Mass", 1000.0}, {"Speed", 72.0}, {"SpeedPercentage", 80.0},
          {"Friction", 0.5}, {"TimeAfterCrash", 2000.0}, {"BlinkingTime", 1000.0},
          {"CenterOfMassOffsetFront", 500.0}, {"CenterOfMassOffsetUp", 250.0}, {"TakedownSpeedPerc", 40.0},
          {"TakedownSpeedDistance", 50.0}, {"TakedownTime", 500.0}};
}

class TrafficTest : public ::testing::Test {
 protected:
  explicit TrafficTest(const DefValues& values = BaseTrafficDef(), std::vector<ChunkKind> kinds = {ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight},
                       std::vector<std::vector<int>> missing = {}, std::vector<std::vector<int>> ending = {})
      : record_(values), track_(kinds, missing, ending) {
    kovo::GameRandom::Seed(1234);
    std::srand(99);
    crashClockMs = 0;
    TrafficCar::SetCrashClock([] { return crashClockMs; });
    TrafficCar::SetFrameParity(nullptr);
    TrafficCar::SetEngineRandom(nullptr);
    TrafficCar::SetSlowDownSwitch(true);
    hooks_.reset(new TrafficCollisionHooks);
    // Above the start of the track, looking on: cars near it are large enough to enter the world.
    camera_.SetPosition({0.0f, -20.0f, 3.0f});
    track_.level.camera = &camera_;
  }
  ~TrafficTest() override {
    cars_.clear();
    player_.reset();
    track_.level.camera = nullptr;
    TrafficCar::SetCrashClock(nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(track_.loaded);
    ASSERT_NE(record_.def, nullptr);
  }

  // The player's car on lane 4 of chunk 0, 10 m in, listed as live.
  TestCar* MakePlayer(float maxSpeedKmh = 250.0f) {
    player_ = track_.MakeCar(4, maxSpeedKmh, 10.0f);
    links_.player = player_.get();
    links_.live.push_back(player_.get());
    return player_.get();
  }
  // Gives the player's body a speed along -Y that its speed reading reports at once.
  void SetPlayerSpeed(float kmh) {
    player_->GetRigidBody()->SetLinearVelocity({0.0f, -kmh / 3.6f, 0.0f});
    // The vehicle reading alone: the car body would also hold the speed to its limit.
    player_->GetBody()->kovo::physics::PhysicsVehicle::Update(track_.world(), 0.0f);
  }

  const orlet::RecordClass* TrafficClass() { return track_.records.Find("traffic")->GetRecordClass(); }

  // A car on (chunk, lane) placed the distance in, activated as the spawner leaves it.
  TrafficCar* MakeTraffic(int32_t chunk, int32_t lane, float distance, int32_t direction = 1, TrafficCarDef* def = nullptr) {
    auto car = std::make_unique<TrafficCar>(TrafficClass());
    car->SetName(kovo::String("traffic"));
    car->SetDef(def != nullptr ? def : record_.def);
    car->SetLanePosition({chunk, lane, 0, 0.0f});
    car->SetEnabled(true);
    car->SetDirection(direction);
    if (distance != 0.0f) car->AdvanceAlongLane(distance * static_cast<float>(direction));
    car->PlaceOnLane();
    car->Activate();
    cars_.push_back(std::move(car));
    return cars_.back().get();
  }

  // One 20 ms frame: the traffic, then the world's step.
  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      for (auto& car : cars_) car->Update();
      track_.world()->Step(static_cast<uint32_t>(GameEntity::GetFrameStepMs()));
      crashClockMs += GameEntity::GetFrameStepMs();
    }
  }

  static inline int64_t crashClockMs = 0;
  kovo::scene::Camera camera_;
  ShapeFolder shapeFolder_;
  kovo::physics::ShapeDefMgr shapes_;
  TrafficDefRecord record_;
  FakeTrack track_;
  TrafficLinks links_;
  std::unique_ptr<TrafficCollisionHooks> hooks_;
  std::unique_ptr<TestCar> player_;
  std::vector<std::unique_ptr<TrafficCar>> cars_;
};

}  // namespace race_test
