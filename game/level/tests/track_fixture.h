/*
 * Builds a small level in memory, loads it and runs the real TrackChunkSequencer on it, with fakes
 * in place of the mission, the race and the player. The fakes install themselves as the global
 * links in their constructors and clear them in their destructors, so a test just declares them.
 * TrackWorld writes roads, lanes and backgrounds as records when it is made; Load adds the chunk
 * records, loads the level and makes the sequencer the active one. TestRacer finds the live chunks
 * through that active sequencer. Registry, picks and rolls are static and shared by the tests, so
 * TrackWorld resets them at both ends of its life.
 */
#pragma once

// An endless track the sequencer tests run on: small chunks written as level records (type,
// intention, intensity, shape, length, turn; a road model whose "end" node lies at the chunk's
// length; straight lanes along -Y), background chunks of kinds and shapes, a race track, and the
// race and mission links as recording fakes. A test racer moves along its lane through the
// racer interface.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/level/background_chunk.h"
#include "game/level/chunk_lane.h"
#include "game/level/level_records.h"
#include "game/level/race_links.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/level/tests/neutral_race_links.h"

namespace track_test {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using solid_test::At;
using solid_test::Bool;
using solid_test::Field;
using solid_test::Float;
using solid_test::Int;
using solid_test::Paths;
using solid_test::PathTo;
using solid_test::Record;

// A JSON text parsed (a test's fixture: it must parse).
inline Json::Value ParseJson(const std::string& text) {
  // A text that does not parse marks the test failed but does not stop it; the caller still gets
  // whatever root holds.
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
  return root;
}

// The index is the lane slot used in ChunkSpec::lanes: 3 is LeftLane, 4 CentralLane, 5 RightLane.
// Nothing checks the range, so slots must stay within 0 to 7.
inline const char* const kLaneParams[] = {"BossLane", "Left3Lane", "Left2Lane", "LeftLane",
                                          "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};

// One chunk as a test describes it; Load turns it into a TrackChunk record. The defaults give a
// 400 m straight chunk of type 0 with the central lane alone.
struct ChunkSpec {
  std::string name;
  int32_t type = 0;
  int32_t intention = 0;
  int32_t intensity = 1;
  int32_t shape = 0;
  // Road and lane definitions are named after the length cut to a whole number, so two different
  // lengths in one world must differ in their whole part: 400 and 400.5 would both be named "400".
  float length = 400.0f;
  int32_t turn = 0;
  bool test = false;
  // Registered for the sequencer's picks (one that is not reaches a race only when handed over).
  bool used = true;
  // Slots into kLaneParams, each of which gets its own ChunkLane record.
  std::vector<int32_t> lanes{4};
  // Name of a background chunk record; when empty, the chunk record gets no SpecialBackground
  // field.
  std::string special;
  // Extra fields of the chunk record (entity lists, police markers, ...).
  std::vector<Field> fields;
};

struct BackgroundSpec {
  std::string name;
  int32_t kind = 0;
  int32_t shape = 0;
  bool used = true;
};

// Chunks of the same kind: c0, c1, ... with the given fields.
inline std::vector<ChunkSpec> Chunks(size_t count, ChunkSpec base = {}) {
  // The name in base is overwritten, the other fields are copied: Chunks(3) gives c0, c1 and c2,
  // equal but for the name.
  std::vector<ChunkSpec> chunks;
  for (size_t i = 0; i < count; ++i) {
    ChunkSpec chunk = base;
    chunk.name = "c" + std::to_string(i);
    chunks.push_back(chunk);
  }
  return chunks;
}

// The mission: its kind, design steps, first and last step; counts the distance checks.
class TestMission : public TrackMissionLink {
 public:
  // The destructor sets the link to null and does not bring back an earlier one, so let one
  // TestMission live at a time.
  TestMission() { TrackMissionLink::Set(this); }
  ~TestMission() override { TrackMissionLink::Set(nullptr); }
  uint32_t GetKind() override { return kind; }
  int32_t GetTier() override { return tier; }
  // Hands out the member itself, so a test shapes the design by assigning steps before it starts
  // the sequencer.
  const std::vector<LevelDesignStep>& GetSteps() override { return steps; }
  int32_t GetFirstStep() override { return first; }
  int32_t GetLastStep() override { return last; }
  bool UsesBalancing() override { return balancing; }
  void CheckDistanceObjective() override { ++distanceChecks; }
  void AddCoins(double amount) override { coins += amount; }
  void AddCash(double amount) override { cash += amount; }
  void AddPoints(float value) override { points += value; }
  bool CheckSpeedTrap(RacerEntity*) override { return speedTrapBeaten; }
  // A fixed kind that a test can recognise: passed on to TestRacer::CountPickup it shows up as
  // "Count7".
  int32_t GetCountedPickupKind() override { return 7; }

  uint32_t kind = 0;
  int32_t tier = 1;
  // A single step for chunk type 0, the default type of ChunkSpec, so plain chunks fit the design
  // without further setup.
  std::vector<LevelDesignStep> steps{{0, 0.0f, 10.0f, 0}};
  int32_t first = 0;
  int32_t last = -1;
  bool balancing = false;
  int distanceChecks = 0;
  double coins = 0.0;
  double cash = 0.0;
  float points = 0.0f;
  bool speedTrapBeaten = false;
};

// The race: its player racer, speed increment, collected names, the HUD call and what the
// track asked of the spawned-entity list.
class TestRace : public level_test::NeutralRaceManagerLink {
 public:
  // Installed as the race manager while it lives; like the mission link, it is cleared to null at
  // the end, so races must not overlap.
  TestRace() { RaceManagerLink::Set(this); }
  ~TestRace() override { RaceManagerLink::Set(nullptr); }
  GameEntity* AsRacer(GameEntity* entity) override { return kovo::TypeCast<RacerEntity>(entity); }
  void OnCheckpoint(Checkpoint*, GameEntity*) override {}
  RacerEntity* GetPlayerRacer() override { return player; }
  GameEntity* GetPlayerCar() override { return player; }
  float GetSpeedIncrement() override { return speedIncrement; }
  void SetSpeedIncrement(float value) override { speedIncrement = value; }
  bool IsCollectibleUsed(const kovo::String& name) override {
    // MarkCollectibleUsed appends without looking for duplicates; a name listed twice gives the
    // same answer here.
    for (const kovo::String& used : collected) {
      if (used == name) return true;
    }
    return false;
  }
  void MarkCollectibleUsed(const kovo::String& name) override { collected.push_back(name); }
  void RemoveTrafficOfChunk(int32_t index) override { trafficRemoved.push_back(index); }
  void HideTraffic() override { ++trafficHidden; }
  bool AddEntityRef(GameEntity* entity, int32_t mode) override {
    // Each request is recorded, refused ones too. With listAccepts on, an Unbreakable is also
    // answered with true but stays out of listed, so a test that destroys the listed entities does
    // not touch obstacles.
    refs.emplace_back(entity->GetName().ToStdString(), mode);
    // The list owns what it accepts, obstacles excepted.
    if (listAccepts && kovo::TypeCast<Unbreakable>(entity) == nullptr) listed.push_back(entity);
    return listAccepts;
  }
  void PurgeEntityRefs() override { ++purges; }
  void ShowCheckpointBonus(float seconds) override { hudBonuses.push_back(seconds); }
  bool IsNitroLadderWaiting(RacerEntity*) override { return ladderWaiting; }
  void FlashSpeedTrap(uint32_t ms) override { flashes.push_back(ms); }
  const Json::Value* GetOnlineConfigRoot() override { return config; }
  RacerEntity* SpawnAIRacer(const char* carDef, const char* visualDef, const char* name, int32_t chunk, const Vec3&,
                            const Vec3&) override {
    // Writes the request down as "car|visual|name|chunk" and spawns nothing, so the caller gets
    // null.
    police.push_back(std::string(carDef) + "|" + visualDef + "|" + name + "|" + std::to_string(chunk));
    return nullptr;
  }

  // Not owned. It serves as both player racer and player car, and is null until a test sets it.
  RacerEntity* player = nullptr;
  float speedIncrement = 0.0f;
  std::vector<kovo::String> collected;
  std::vector<int32_t> trafficRemoved;
  int trafficHidden = 0;
  std::vector<float> hudBonuses;
  std::vector<uint32_t> flashes;
  std::vector<std::string> police;
  std::vector<std::pair<std::string, int32_t>> refs;
  // Entities handed to the list when it accepts them (the test destroys them).
  std::vector<GameEntity*> listed;
  bool listAccepts = false;
  // Not owned: the JSON value must live as long as the sequencer may ask for it. Null stands for
  // no online configuration.
  const Json::Value* config = nullptr;
  int purges = 0;
  bool ladderWaiting = false;
};

// A racer that moves along the central lane by distance, crossing into the next live chunk.
class TestRacer : public level_test::StubRacer {
 public:
  TestRacer() { SetPlayer(true); }
  void AdvanceOnTrack(float distance) override {
    TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
    // Distance counts from the start of the current chunk. At 0 on a 400 m chunk, a step of 401
    // ends at distance 1 on the next chunk; a step of exactly 400 ends at 0 there, as the loop
    // tests with >=.
    position_.distance += distance;
    const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(position_.chunk) : nullptr;
    while (chunk != nullptr && position_.distance >= chunk->GetLength()) {
      const TrackChunk* next = sequencer->GetChunk(position_.chunk + 1);
      // With no live chunk ahead the racer keeps its chunk index, and its distance runs on past
      // the chunk's length.
      if (next == nullptr) break;
      position_.distance -= chunk->GetLength();
      ++position_.chunk;
      chunk = next;
    }
  }
  void GetTrackPoint(Vec3* point) const override { *point = Vec3{0.0f, -position_.distance, 0.0f}; }
  float GetTrackProgress() const override { return progress; }
  float GetSpeed() const override { return speed; }
  float GetBaseSpeed() const override { return baseSpeed; }
  void GetCarDimensions(Vec3* size) const override { *size = dimensions; }
  void CollectNitroPickup() override { calls.push_back("Nitro"); }
  void CollectBigNitroPickup() override { calls.push_back("BigNitro"); }
  void CollectSmallNitroPickup() override { calls.push_back("SmallNitro"); }
  void CollectPulsePickup() override { calls.push_back("Pulse"); }
  void CollectWrenchPickup() override { calls.push_back("Wrench"); }
  void CollectRagePickup() override { calls.push_back("Rage"); }
  void AddFuelPickup() override { calls.push_back("Fuel"); }
  void OnSpecialPickup() override { calls.push_back("Special"); }
  void CountPickup(int32_t kind) override { calls.push_back("Count" + std::to_string(kind)); }
  void ApplyHitSpeedLoss() override { calls.push_back("SpeedLoss"); }

  // Moves the racer without crossing logic and without telling the sequencer; lane, segment and t
  // keep their values.
  void PlaceOn(int32_t chunk, float distance) {
    position_.chunk = chunk;
    position_.distance = distance;
  }

  float progress = 0.0f;
  float speed = 0.0f;
  float baseSpeed = 0.0f;
  // The y value is the car's length. Checkpoint tests expect copies half of it, 2 m, further along
  // the track.
  Vec3 dimensions{2.0f, 4.0f, 1.5f};
  std::vector<std::string> calls;
};

// Owns the level, its records and the sequencer. Between construction and Load a test may push
// more records, which is how the checkpoint entity and tuning parameters get in.
class TrackWorld {
 public:
  TrackWorld(std::vector<ChunkSpec> chunks, std::vector<BackgroundSpec> backgrounds = {})
      : chunks_(std::move(chunks)), backgrounds_(std::move(backgrounds)) {
    // Static state left by an earlier test must go before chunks are loaded and registered. The
    // fixed seed keeps picks repeatable, and a test that needs certain picks scripts them after
    // this constructor.
    TrackChunkSequencer::ClearRegistry();
    TrackChunkSequencer::PickRandom().Seed(1);
    TrackChunkSequencer::PickRandom().Script({});
    TrackChunkSequencer::ScriptRolls({});
    TrackChunkSequencer::SetVisibleChunkSetting(3);
    // An entity that exists but is no chunk, for tests that look up a chunk by a wrong name.
    records.push_back(Record("marker", "unused"));
    std::vector<float> lengths;
    for (const ChunkSpec& chunk : chunks_) {
      // Chunks of equal length share one road model, one road definition and one lane definition.
      if (std::find(lengths.begin(), lengths.end(), chunk.length) == lengths.end()) lengths.push_back(chunk.length);
    }
    for (float length : lengths) {
      const std::string tag = std::to_string(static_cast<int>(length));
      world.WriteFile("road" + tag + ".pig",
                      solid_test::WriteModel(solid_test::ModelLayout({{"end", Vec3(0, -length, 0)}})));
      records.push_back(Record("UnbreakableDef", "RoadDef" + tag,
                               {solid_test::Text("Model", "road" + tag + ".pig"), Int("CollisionShape", 0),
                                Int("CollisionMaterial", 0)}));
      orlet::test::ParamWriter points;
      // Five points make four equal segments: for 400 m they lie at y 0, -100, -200, -300 and
      // -400. Tests that give positions as segment and t count on these quarters.
      for (int k = 0; k < 5; ++k) {
        points.Element(orlet::test::element::Entity(
            "marker", orlet::test::EntityWriter("p" + tag + "_" + std::to_string(k)).Position({0, -length * k / 4.0f, 0}).Bytes()));
      }
      records.push_back(Record("ChunkLaneDef", "laneDef" + tag, {Int("InterpType", 1), Field{"Points", orlet::test::kTEntity, points}}));
    }
    for (const BackgroundSpec& background : backgrounds_) {
      records.push_back(Record("BackgroundChunk", background.name,
                               {Int("type", background.kind), Int("ChunkShape", background.shape),
                                Bool("UsedInGame", background.used)}));
    }
    for (const ChunkSpec& chunk : chunks_) {
      const std::string tag = std::to_string(static_cast<int>(chunk.length));
      for (int32_t slot : chunk.lanes) {
        Record lane("ChunkLane", chunk.name + "_lane" + std::to_string(slot), {PathTo("LaneDef", "laneDef" + tag)});
        // Lanes stand 4 m apart around the central one: slot 3 at x -4, slot 4 at 0, slot 5 at 4.
        lane.position = Vec3(4.0f * static_cast<float>(slot - 4), 0, 0);
        records.push_back(lane);
      }
    }
  }

  // Call it once per world, since each call appends the chunk records again. The sequencer becomes
  // active only after a full success.
  bool Load() {
    for (const ChunkSpec& chunk : chunks_) {
      const std::string tag = std::to_string(static_cast<int>(chunk.length));
      Record record("TrackChunk", chunk.name,
                    {PathTo("Def", "RoadDef" + tag), Int("type", chunk.type), Int("intention", chunk.intention),
                     Int("intensity", chunk.intensity), Int("ChunkShape", chunk.shape), Float("lenght", chunk.length),
                     Int("TurnRotation", chunk.turn), Bool("Test", chunk.test), Bool("UsedInGame", chunk.used)});
      for (int32_t slot : chunk.lanes) {
        record.fields.push_back(PathTo(kLaneParams[slot], chunk.name + "_lane" + std::to_string(slot)));
      }
      if (!chunk.special.empty()) record.fields.push_back(PathTo("SpecialBackground", chunk.special));
      for (const Field& field : chunk.fields) record.fields.push_back(field);
      records.push_back(record);
    }
    if (!world.Load(records)) return false;
    // A load can succeed and still lack a chunk, so each one is looked up by name; tests then use
    // Chunk() without a null check.
    for (const ChunkSpec& chunk : chunks_) {
      if (Chunk(chunk.name) == nullptr) return false;
    }
    TrackChunkSequencer::SetActive(sequencer.get());
    return true;
  }

  ~TrackWorld() {
    // An active sequencer that is not this world's is left alone. This body runs before the
    // members are destroyed, so the sequencer, the registry and the path cache let go of the
    // chunks and lanes while the level still exists.
    if (TrackChunkSequencer::GetActive() == sequencer.get()) TrackChunkSequencer::SetActive(nullptr);
    sequencer.reset();
    TrackChunkSequencer::ClearRegistry();
    TrackChunkSequencer::ScriptRolls({});
    TrackChunkSequencer::PickRandom().Script({});
    ChunkLane::ClearPathCache();
  }

  TrackChunk* Chunk(const std::string& name) { return world.Find<TrackChunk>(name.c_str()); }
  BackgroundChunk* Background(const std::string& name) { return world.Find<BackgroundChunk>(name.c_str()); }
  template <class T = orlet::Entity>
  T* Find(const std::string& name) {
    return world.Find<T>(name.c_str());
  }
  // Returns null for a null chunk or one that has no spec. The pointer leads into chunks_ and is
  // valid while this world lives.
  const ChunkSpec* Spec(const TrackChunk* chunk) const {
    for (const ChunkSpec& spec : chunks_) {
      if (chunk != nullptr && chunk->GetName() == kovo::String(spec.name.c_str())) return &spec;
    }
    return nullptr;
  }
  // The chunk names of the ring, oldest first.
  std::vector<std::string> Ring() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < sequencer->GetLiveCount(); ++i) {
      const TrackChunk* chunk = sequencer->GetRingChunk(i);
      // An empty slot is written as "-", so that the other names keep their ring positions.
      names.push_back(chunk != nullptr ? chunk->GetName().ToStdString() : "-");
    }
    return names;
  }

  solid_test::SolidWorld world;
  std::vector<Record> records;
  std::unique_ptr<TrackChunkSequencer> sequencer = std::make_unique<TrackChunkSequencer>();
  RaceTrack track{nullptr};

 private:
  std::vector<ChunkSpec> chunks_;
  std::vector<BackgroundSpec> backgrounds_;
};

// The mission asks for tier 0, the tier whose entities are the chunks' "Entities" and where
// they list their initiators (the level's default tier would be 1). Installed while it lives.
class TierZero : public MissionTierSource {
 public:
  // Must be in place before the chunks read their tier; DebugChunkWorld therefore declares it
  // ahead of its TrackWorld.
  TierZero() { MissionTierSource::Set(this); }
  ~TierZero() override { MissionTierSource::Set(nullptr); }
  TierZero(const TierZero&) = delete;
  TierZero& operator=(const TierZero&) = delete;
  bool GetCurrentTier(int32_t* tier) override {
    *tier = 0;
    return true;
  }
};

}  // namespace track_test
