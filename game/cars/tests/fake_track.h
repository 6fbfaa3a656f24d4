/*
 * Builds a complete drivable set-up in the FakeTrack constructor: it declares record classes,
 * writes the entities, loads them, appends the chunks to the sequencer and adds the ground.
 * MakeCar or MakeDrawnPlayerCar then puts a car on the first chunk, and Run moves it frame by
 * frame. The race link, the services and the active sequencer are reached through global pointers
 * that the objects here set and clear themselves, so their lifetimes must cover the car's. A test
 * has to check loaded before asking for a car, because a failed load leaves the car definition and
 * the chunks unset.
 */
#pragma once

// A small track for the car tests: chunks of eight lanes chained along the engine's forward
// axis (-Y) in the running sequencer, made from real level records (chunk, lane definitions,
// lanes) in one database together with the car's records, over a static ground plane in the
// level's real Bullet world whose owner is the first chunk. A recording race link answers the
// tuning numbers and records HUD calls and sounds; the test car records the visuals calls.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_record_factory.h"
#include "game/cars/car_services.h"
#include "game/cars/car_visual_entity.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/neutral_car_race_link.h"
#include "game/level/chunk_lane.h"
#include "game/level/physics_material.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/track_chunk.h"

namespace kovo::cars::test {

using level_test::EntityWriter;
using level_test::FolderWriter;

// Records every call; numbers of the global parameters come from params.
class RecordingRaceLink : public NeutralCarRaceLink {
 public:
  // The link built last becomes the current one.
  RecordingRaceLink() { CarRaceLink::Set(this); }
  ~RecordingRaceLink() override {
    // Clears the global only while it still points here, so an older link going away does not
    // unregister a newer one. An earlier link is not put back.
    if (CarRaceLink::Get() == this) CarRaceLink::Set(nullptr);
  }
  // A key the test has not set yields the caller's own fallback, so the code under test then runs
  // on its default.
  float GetParam(const char* key, float fallback) override {
    const auto found = params.find(key);
    return found != params.end() ? found->second : fallback;
  }
  bool IsMissionRunning() override { return missionRunning; }
  bool IsRaceEnding() override { return false; }
  bool IsRaceOver() override { return raceOver; }
  // Reads perks by number and ignores the car; CurrentCarHasPerk looks in ownedPerks instead, so a
  // test may have to fill both.
  float GetCarPerkValue(const CarDefEntity*, int32_t perk) override {
    const auto found = perks.find(perk);
    return found != perks.end() ? found->second : 0.0f;
  }
  void OnScoreEvent(CarEntity*, const char* event, int32_t value) override {
    calls.push_back(std::string("score ") + event + " " + std::to_string(value));
  }
  void CallHud(const char* function, float value) override {
    char text[96];
    // %g drops trailing zeros, so 1.0 is recorded as "1" and 0.5 as "0.5"; expected strings must
    // be written that way. Text beyond the buffer is cut off.
    std::snprintf(text, sizeof(text), "hud %s %g", function, value);
    calls.push_back(text);
  }
  // Recorded exactly like a number: true reads the same as CallHud with 1.
  void CallHudFlag(const char* function, bool flag) override { CallHud(function, flag ? 1.0f : 0.0f); }
  int32_t PlaySound(const char* event, const math::Vec3&) override {
    calls.push_back(std::string("sound ") + event);
    // Sounds and voices draw from the same count, so a "stop 2" means the second thing started, of
    // either kind.
    return nextHandle++;
  }
  void StopSound(int32_t handle) override { calls.push_back("stop " + std::to_string(handle)); }
  void StartCameraShake(float minimum, float maximum, float, float amplitude, int32_t ms) override {
    char text[96];
    // The third argument is left out of the text; the four numbers are minimum, maximum, amplitude
    // and milliseconds.
    std::snprintf(text, sizeof(text), "shake %g %g %g %d", minimum, maximum, amplitude, ms);
    calls.push_back(text);
  }
  TrafficTraits GetTrafficTraits(const void*) override { return traffic; }
  void SetTrafficDamaging(const void*, bool held) override { calls.push_back(held ? "damager held" : "damager on"); }
  void StartMicroPause(float, float, float) override { calls.push_back("micro pause"); }
  int32_t PlayVoice(const char* line) override {
    calls.push_back(std::string("voice ") + line);
    return nextHandle++;
  }
  bool IsSoundPlaying(int32_t) override { return soundsPlaying; }
  uint32_t Random() override {
    // Hands out the test's numbers in turn and starts over at the end; an empty list gives 0. The
    // index also moves on while the list is empty: after three such calls, a list of two numbers
    // begins with its second, since 3 % 2 = 1.
    const uint32_t value = randoms.empty() ? 0 : randoms[randomIndex % randoms.size()];
    ++randomIndex;
    return value;
  }
  void AlertTrafficNear(const math::Vec3&, int32_t mode) override {
    calls.push_back("alert " + std::to_string(mode));
  }
  CarEntity* GetScoreKeeperCar() override { return scoreKeeperCar; }
  bool GetParamList(const char* key, std::vector<float>* values) override {
    const auto found = lists.find(key);
    // An unknown key leaves the caller's vector as it was.
    if (found == lists.end()) return false;
    *values = found->second;
    return true;
  }
  bool CurrentCarHasPerk(int32_t perk) override { return ownedPerks.count(perk) != 0; }
  int32_t GetOwnedCarItemCount(const CarDefEntity*, int32_t item) override {
    // Only item 2 is answered from the field; -1 for the rest is also the field's starting value.
    return item == 2 ? accelerationUpgrades : -1;
  }
  float GetTimeScale() override { return timeScale; }
  void ShowSpeed(float kmh) override { shownSpeed = kmh; }
  // Notices go to their own list, so a test that compares calls as a whole is not disturbed by
  // them.
  void OnCarNotice(CarEntity*, const char* notice) override { notices.push_back(notice); }
  void OnTutorialStateChanged(int32_t state) override { tutorialNotices.push_back("state " + std::to_string(state)); }
  void OnLaneChangeRequest(int32_t direction, float span) override {
    // The cast cuts the fraction: a span of 30.9 is recorded as 30.
    tutorialNotices.push_back("lane request " + std::to_string(direction) + " " + std::to_string(static_cast<int>(span)));
  }
  bool IsMissionEnded() override { return missionEnded; }
  void RecordPickup(int32_t kind) override { notices.push_back("inventory " + std::to_string(kind)); }
  // Looking up an unknown item returns 0 and also adds it to the map, so the size of items says
  // nothing about what the test put in.
  int32_t GetItemCount(int32_t item) override { return items[item]; }
  void SetRaceItemStatistic(int32_t item, int32_t count) override { statistics[item] = count; }
  bool GetPlayerEnergy(int32_t* value, int32_t* maximum) override {
    *value = energy;
    *maximum = maxEnergy;
    return true;
  }
  // Stored as given, with no limit at maxEnergy, so a test sees the exact value it was handed.
  void SetPlayerEnergy(int32_t value) override { energy = value; }
  void AddPlayerCash(int32_t amount) override { cash += amount; }
  bool IsBossFightRunning() override { return bossFight; }
  // Compares addresses. The null check matters because boss starts as null, and a null racer would
  // otherwise count as the boss.
  bool IsBoss(const void* racer) override { return racer != nullptr && racer == boss; }
  bool OnPlayerHitBoss() override { return bossHit; }
  // An unknown car gets a default record and is not added to the map.
  RacerRecordView GetRacerRecord(const CarEntity* car) override {
    const auto found = racers.find(car);
    return found != racers.end() ? found->second : RacerRecordView{};
  }
  // Adds the car if it has no record yet; the new record then has its other fields at their
  // defaults.
  void MarkRacerHit(const CarEntity* car) override { racers[car].hit = true; }
  void TellPoliceChase(ChaseEvent event) override { chaseEvents.push_back(event); }

  std::map<std::string, float> params;
  std::map<int32_t, float> perks;
  TrafficTraits traffic;
  std::vector<uint32_t> randoms;
  size_t randomIndex = 0;
  bool soundsPlaying = false;  // every sound asked about still plays
  // Score, HUD, sound, voice and traffic calls share this one list, so their order relative to
  // each other can be checked.
  std::vector<std::string> calls;
  std::vector<std::string> tutorialNotices;
  bool missionRunning = true;
  bool raceOver = false;
  int32_t nextHandle = 1;
  // The car the score keeper holds, the race's racers and the boss.
  CarEntity* scoreKeeperCar = nullptr;
  std::map<const CarEntity*, RacerRecordView> racers;
  const void* boss = nullptr;
  bool bossFight = false, bossHit = false;
  // Mission, inventory and profile.
  std::vector<std::string> notices;
  bool missionEnded = false;
  std::map<int32_t, int32_t> items, statistics;
  int32_t energy = 0, maxEnergy = 0, cash = 0;
  // Global parameter lists, perks, the owned car's acceleration upgrades, the time scale.
  std::map<std::string, std::vector<float>> lists;
  std::set<int32_t> ownedPerks;
  int32_t accelerationUpgrades = -1;
  float timeScale = 1.0f;
  // Starts at -1 to tell "no speed shown yet" from a shown speed of 0.
  float shownSpeed = -1.0f;
  // What the player's car told the police chase, in order.
  std::vector<ChaseEvent> chaseEvents;
};

// Car statistics of the game configuration: by statistic number (2 is the nitro tank, 100 a
// full tank).
class FakeCarServices : public CarServices {
 public:
  FakeCarServices() { SetCarServices(this); }
  ~FakeCarServices() override {
    // Same rule as for the race link: only the services still registered are taken out.
    if (GetCarServices() == this) SetCarServices(nullptr);
  }
  // Returns false without touching the output string.
  bool GetConfiguredTier(const String&, std::string&) const override { return false; }
  // The answer depends on the statistic number alone, whatever car and upgrade arguments come in;
  // numbers missing from stats give 0.
  float ComputeCarStat(const String&, int32_t statistic, int32_t, int32_t) const override {
    const auto found = stats.find(statistic);
    return found != stats.end() ? found->second : 0.0f;
  }
  uint32_t GetRacerCount() const override { return 0; }
  CarTuningTarget* GetRacerCar(uint32_t) const override { return nullptr; }

  std::map<int32_t, float> stats{{0, 100.0f}, {1, 10000.0f}, {2, 100.0f}};
};

// The car with the drawn car's operations recorded.
class TestCar : public CarEntity {
 public:
  TestCar() : CarEntity(nullptr) { SetName("car"); }
  // The overrides in this class do not call the base methods, so the operations they stand for do
  // not run; a test sees the request, not its effect.
  void RestartAmbientEffect() override { calls.push_back("ambient"); }
  void StopAmbientEffects() override { calls.push_back("ambient off"); }
  void SetInvincible(bool on) override { calls.push_back(on ? "invincible" : "vincible"); }
  // Keeps just the latest blend and adds nothing to calls; -1 means it was never set.
  void SetDraftingBlend(float blend) override { draftingBlend = blend; }
  void OnNearMiss(int32_t kind, const math::Vec3&) override { calls.push_back("near miss " + std::to_string(kind)); }
  void OnLandedOnTraffic(bool) override { calls.push_back("landed"); }
  bool IsInTunnelBackground() const override { return false; }
  void ClearStuntPath() override { calls.push_back("clear stunt path"); }
  void OnDraftingStarted(int32_t kind) override { calls.push_back("drafting " + std::to_string(kind)); }
  // Records whether it was the first takedown and drops the side.
  void OnTakedownSide(bool, bool first) override { calls.push_back(first ? "takedown first" : "takedown second"); }
  // One switch for both directions.
  bool CanChangeLane(int32_t) override { return allowLaneChange; }
  void StopLoopSound() override { calls.push_back("loops off"); }
  void ResetSoundController() override { calls.push_back("sound reset"); }
  void ResetSlide() override { calls.push_back("slide off"); }
  void SetAmbianceParticles(bool on, const char* name) override {
    calls.push_back(std::string("ambiance particles ") + (on ? "on " : "off ") + name);
  }
  void PlayCarSound(int32_t type) override { calls.push_back("car sound " + std::to_string(type)); }
  void StopEffectController() override { calls.push_back("effects off"); }
  using CarEntity::SetAge;
  using CarEntity::SetDrifting;
  using CarEntity::StepNitroDriftExit;
  using CarEntity::OnTrafficOutcome;

  std::vector<std::string> calls;
  bool allowLaneChange = true;
  float draftingBlend = -1.0f;
};

// kBanked: the straight road whose lane points are turned 30 degrees about the up axis.
enum class ChunkKind { kStraight, kCurve, kZeroLength, kBanked };

class FakeTrack {
 public:
  // Matches the last point of the straight lane, so the next chunk's origin falls exactly where
  // the road ends.
  static constexpr float kLength = 300.0f;
  static constexpr float kLaneSpacing = 4.0f;
  // The model origin's height above the road at rest.
  static constexpr float kRestHeight = 0.2f;
  // The turn of the banked road's lane points about the up axis (radians).
  static constexpr float kBankedTurn = 0.5235988f;

  // The x of a lane slot in its chunk: slot 4 on the chunk's axis, higher slots towards -x.
  static float LaneX(int32_t slot) { return -kLaneSpacing * static_cast<float>(slot - 4); }

  // Chunks in order; missingLanes[i] lists the slots chunk i lacks, endingLanes[i] those of its
  // lanes whose traffic does not go on into the next chunk, spawnSpots[i] where chunk i's spawn
  // spots stand (about the chunk's start).
  explicit FakeTrack(const std::vector<ChunkKind>& kinds, const std::vector<std::vector<int>>& missingLanes = {},
                     const std::vector<std::vector<int>>& endingLanes = {},
                     const std::vector<std::vector<math::Vec3>>& spawnSpots = {}) {
    // 20000 microseconds are the 20 ms that Run passes to the world and the wheels; the two have
    // to change together.
    application.SetStepUs(20000);
    AddCarRecordKeys(records.factory);
    orlet::test::LibraryFileWriter& lib = records.library;
    // Entity parameters below carry no names and are matched by position, so the Param calls for a
    // class must follow the order of its definitions here. A chunk writes the used flag, the
    // length, eight lanes and the spawn spots.
    std::vector<orlet::test::LibraryFileWriter::Def> chunkDefs = {{"UsedInGame", orlet::test::kTInt8},
                                                                   {"lenght", orlet::test::kTFloat}};
    // The position in this array is the slot number: slot 0 stands at x = 16, slot 4 at 0 and slot
    // 7 at -12.
    static const char* const kLaneParams[] = {"BossLane",    "Left3Lane", "Left2Lane",  "LeftLane",
                                              "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};
    for (const char* lane : kLaneParams) chunkDefs.push_back({lane, orlet::test::kTPath});
    chunkDefs.push_back({"spawnSpots", orlet::test::kTPath});
    lib.AddClass("TrackChunk", 0, chunkDefs)
        .AddClass("ChunkLaneDef", 0, {{"InterpType", orlet::test::kTInt32}, {"Points", orlet::test::kTEntity}})
        .AddClass("ChunkLane", 0, {{"LaneDef", orlet::test::kTPath}, {"TrafficGoesToNextChunk", orlet::test::kTInt8}})
        .AddClass("marker", 0, {})
        .AddClass("TrafficCar", LevelEntityFactory::kPlainEntityKind, {})
        .AddClass("PhysicsMaterialDef", 0,
                  {{"CollisionMaterial", orlet::test::kTInt32}, {"FrictionWheels", orlet::test::kTFloat},
                   {"FrictionChassis", orlet::test::kTFloat}});
    AddCarRecords(lib);

    FolderWriter top("Top");
    WriteLaneDef(top, "straight", {{0, 0, 0}, {0, -100, 0}, {0, -200, 0}, {0, -kLength, 0}});
    // The end point (-50, -270) is repeated below as the step to the next chunk's origin; the two
    // must agree or the road has a gap.
    WriteLaneDef(top, "curve", {{0, 0, 0}, {0, -100, 0}, {-15, -190, 0}, {-50, -270, 0}});
    WriteLaneDef(top, "zero", {{0, 0, 0}, {0, 0, 0}});
    // A quaternion about z takes half the angle: for 30 degrees, the sine and cosine of 15
    // degrees, about 0.259 and 0.966. The points themselves are those of the straight lane.
    WriteLaneDef(top, "banked", {{0, 0, 0}, {0, -100, 0}, {0, -200, 0}, {0, -kLength, 0}},
                 math::Quaternion(0.0f, 0.0f, std::sin(kBankedTurn * 0.5f), std::cos(kBankedTurn * 0.5f)));
    math::Vec3 origin;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const std::string chunkName = "chunk" + std::to_string(i);
      const char* def = kinds[i] == ChunkKind::kStraight ? "straight"
                        : kinds[i] == ChunkKind::kCurve  ? "curve"
                        : kinds[i] == ChunkKind::kBanked ? "banked"
                                                         : "zero";
      EntityWriter chunk(chunkName);
      chunk.Position(origin).Param(orlet::test::ParamWriter().Int8(0));
      chunk.Param(orlet::test::ParamWriter().Float(kinds[i] == ChunkKind::kZeroLength ? 0.0f : kLength));
      // The lists may be shorter than kinds; a chunk without an entry lacks no lanes, and likewise
      // for the other two lists.
      const std::vector<int> missing = i < missingLanes.size() ? missingLanes[i] : std::vector<int>{};
      const std::vector<int> ending = i < endingLanes.size() ? endingLanes[i] : std::vector<int>{};
      for (int slot = 0; slot < 8; ++slot) {
        // Stays empty for a missing lane but is still written below, so the parameters after it
        // keep their places.
        orlet::test::ParamWriter lane;
        if (std::find(missing.begin(), missing.end(), slot) == missing.end()) {
          // Chunks refer to lanes by this name, as in "chunk1_lane4", so it must be unique over
          // the whole folder.
          const std::string laneName = chunkName + "_lane" + std::to_string(slot);
          const bool ends = std::find(ending.begin(), ending.end(), slot) != ending.end();
          top.AddEntity("ChunkLane", EntityWriter(laneName)
                                         .Position(origin + math::Vec3{LaneX(slot), 0, 0})
                                         .Param(orlet::test::ParamWriter().Element(orlet::test::element::Path(def)))
                                         .Param(orlet::test::ParamWriter().Int8(ends ? 0 : 1)));
          lane.Element(orlet::test::element::Path(laneName));
        }
        chunk.Param(lane);
      }
      // Written even when it holds no spots, since the chunk class defines the parameter.
      orlet::test::ParamWriter spots;
      if (i < spawnSpots.size()) {
        for (size_t k = 0; k < spawnSpots[i].size(); ++k) {
          const std::string spotName = chunkName + "_spot" + std::to_string(k);
          top.AddEntity("marker", EntityWriter(spotName).Position(origin + spawnSpots[i][k]));
          spots.Element(orlet::test::element::Path(spotName));
        }
      }
      chunk.Param(spots);
      top.AddEntity("TrackChunk", chunk);
      // Stored before origin moves on, so ends[i] is where chunk i starts: two straight chunks
      // give y = 0 and y = -300.
      ends.push_back(origin);
      // A zero-length chunk matches neither condition, so the chunk after it starts at the same
      // point.
      if (kinds[i] == ChunkKind::kStraight || kinds[i] == ChunkKind::kBanked) origin += math::Vec3{0, -kLength, 0};
      if (kinds[i] == ChunkKind::kCurve) origin += math::Vec3{-50, -270, 0};
    }
    WriteCarRecords(top);
    // A traffic car record: a plain entity of the class the collision code knows traffic by.
    top.AddEntity("TrafficCar", EntityWriter("traffic"));
    // The road's surface (material 0) gives the wheels their grip.
    top.AddEntity("PhysicsMaterialDef", EntityWriter("road")
                                            .Param(orlet::test::ParamWriter().Int32(0))
                                            .Param(orlet::test::ParamWriter().Float(1.0f))
                                            .Param(orlet::test::ParamWriter().Float(0.5f)));
    loaded = records.Load(top);
    // Leaves loaded false, chunks empty, and carDef, custom and ground null. MakeCar uses custom
    // without a check.
    if (!loaded) return;
    TrackChunkSequencer::SetActive(&sequencer);
    for (size_t i = 0; i < kinds.size(); ++i) {
      // Looks the chunk up by the name it was written under above.
      TrackChunk* chunk = records.FindAs<TrackChunk>(("chunk" + std::to_string(i)).c_str());
      // The paths are built before the sequencer gets the chunk, so it receives one with its lanes
      // ready.
      chunk->BuildLanePaths();
      chunks.push_back(chunk);
      sequencer.AppendChunk(chunk);
    }
    // Needs the first chunk as the ground's owner, so it has to follow the loop, and kinds must
    // not be empty.
    MakeGround();
    carDef = records.FindAs<CarDefEntity>("car");
    // "car" and "paint" are the record names given in CarRecords.
    custom = std::make_unique<CustomCarDef>(carDef, "paint", UpgradeFactors{});
  }

  ~FakeTrack() {
    // The active sequencer is a member of this object, so leaving it registered would leave a
    // pointer to destroyed memory. One set by someone else stays.
    if (TrackChunkSequencer::GetActive() == &sequencer) TrackChunkSequencer::SetActive(nullptr);
    // The cache belongs to the class and not to this track, so without this its paths would carry
    // over into the next test.
    ChunkLane::ClearPathCache();
  }

  physics::PhysicsWorld* world() { return level.GetPhysicsWorld(); }

  // A car on chunk 0 in a lane, 10 m in, at rest, its statistics applied with a maximum speed.
  std::unique_ptr<TestCar> MakeCar(int32_t lane = 4, float maxSpeedKmh = 100.0f, float distance = 10.0f) {
    auto car = std::make_unique<TestCar>();
    // Forward is -y, so lane 4 with a distance of 10 gives (0, -10, 0.2).
    car->SetPosition({LaneX(lane), -distance, kRestHeight});
    car->SetCarDef(carDef);
    // An ASSERT would not compile in a function that returns a value. A failure is reported and
    // the car is still returned.
    EXPECT_TRUE(car->Init(custom->GetSpecs(), &chassisShape));
    car->ApplySpeeds(maxSpeedKmh, 10000.0f);
    car->SetLaneChangeSpans(20.0f, 30.0f, 0.5f);
    // The chunk is set by hand and not worked out from the position, so distance has to stay
    // within the 300 m of the first chunk.
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(lane);
    // Enabled last, once definition, body, speeds and lane are in place.
    car->SetEnabled(true);
    return car;
  }

  // The player's drawn car set up in race mode on a lane of chunk 0, 20 m in, at rest, with a
  // maximum speed of 200 km/h; not enabled yet. Null (the failure reported) when the set-up fails.
  std::unique_ptr<CarVisualEntity> MakeDrawnPlayerCar(int32_t lane = 4) {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({LaneX(lane), -20.0f, kRestHeight});
    car->SetPlayer(true);
    // Returns null on failure, so the caller must test the pointer before use. Unlike TestCar,
    // this car keeps no list of calls.
    if (!car->Setup(*custom, false, &chassisShape)) {
      ADD_FAILURE() << "the drawn car's set-up failed";
      return nullptr;
    }
    car->ApplySpeeds(200.0f, 10000.0f);
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(lane);
    return car;
  }

  // Frames of 20 ms (the application's step) as the level runs them: the car's update (with the body's pre-step), the
  // world's step, the wheels.
  void Run(CarEntity& car, int frames) {
    // 50 frames make one second of game time.
    for (int i = 0; i < frames; ++i) {
      car.Update();
      world()->Step(20);
      // Follows the world's step, so the wheels work from the body as that step left it.
      car.UpdateWheels(20);
    }
  }

  // The first member, so it is built before the level and the records and destroyed after them.
  level_test::TestApplication application;
  FakeCarServices services;
  level_test::TestLevel level;
  PhysicsMaterialRegistry materials;
  level_test::RecordFixture records;
  TrackChunkSequencer sequencer;
  // Plain pointers to entities loaded by records; the track does not delete them.
  std::vector<TrackChunk*> chunks;
  std::vector<math::Vec3> ends;
  CarDefEntity* carDef = nullptr;
  std::unique_ptr<CustomCarDef> custom;
  physics::ShapeDef groundShape;
  physics::ShapeDef chassisShape;
  physics::PhysicsRigidBody* ground = nullptr;
  // Turns true only when every record above has loaded.
  bool loaded = false;

 private:
  void WriteLaneDef(FolderWriter& top, const char* name, const std::vector<math::Vec3>& points,
                    const math::Quaternion& rotation = math::Quaternion()) {
    // The points are written inside the definition as whole marker entities, while lanes and spawn
    // spots are separate records named by path. One rotation applies to all points of a lane.
    orlet::test::ParamWriter list;
    for (size_t k = 0; k < points.size(); ++k) {
      list.Element(orlet::test::element::Entity(
          "marker",
          EntityWriter(std::string(name) + "_p" + std::to_string(k)).Position(points[k]).Rotation(rotation).Bytes()));
    }
    top.AddEntity("ChunkLaneDef", EntityWriter(name).Param(orlet::test::ParamWriter().Int32(1)).Param(list));
  }

  // Used twice, once for the class definitions and once for the entities. Taking both from one
  // list keeps the field order and the order of the values the same.
  std::vector<Record> CarRecords() {
    return {ChassisRecord(), PhysicsRecord(),
            {"CarVisualDef", "paint", {Text("Model", "car.mdl")}},
            {"CarDef",
             "car",
             {Paths("CarVisualDefs", {"paint"}), PathTo("CarChassisDef", "chassis"), PathTo("CarPhysicsDef", "physics")}}};
  }
  void AddCarRecords(orlet::test::LibraryFileWriter& lib) {
    // Adds one class per record, with its fields in record order, so a second record of the same
    // class would declare that class twice.
    for (const Record& r : CarRecords()) {
      std::vector<orlet::test::LibraryFileWriter::Def> defs;
      for (const Field& f : r.fields) defs.push_back({f.name, f.type});
      lib.AddClass(r.className, 0, defs);
    }
  }
  void WriteCarRecords(FolderWriter& top) {
    for (const Record& r : CarRecords()) {
      EntityWriter entity(r.name);
      for (const Field& f : r.fields) entity.Param(f.value);
      top.AddEntity(r.className, entity);
    }
  }
  void MakeGround() {
    const std::string groundXml = R"(<def><shape type="plane" plane_normal="0 0 1" plane_const="0"/></def>)";
    const std::string chassisXml =
        R"(<def><shape type="box" width="1.8" length="4" height="0.6" position="0 0 0.8"/></def>)";
    // A failed ASSERT leaves only this method. The constructor carries on, with ground still null
    // and the failure reported.
    ASSERT_TRUE(groundShape.LoadFromText(groundXml.data(), groundXml.size()));
    ASSERT_TRUE(chassisShape.LoadFromText(chassisXml.data(), chassisXml.size()));
    world()->SetGravity({0, 0, -9.81f});
    physics::PhysicsFactory* factory = level.GetPhysicsFactory();
    ground = factory->CreateRigidBody(factory->CreateShape(&groundShape, 0));
    ground->SetCollisionFilter(1, 0xFFFF);
    // Stores the address of the GameEntity part. With several base classes it can differ from the
    // TrackChunk address, so code reading the owner back as a GameEntity needs the cast done here.
    ground->SetUserData(static_cast<GameEntity*>(chunks.front()));
    world()->AddObject(ground);
  }
};

}  // namespace kovo::cars::test
