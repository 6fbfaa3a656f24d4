#pragma once

// A world for the chunk-spawning code: a content chunk (c0, index 0 until a sequencer places
// it) beside two plain chunks, the pickup definitions with a random one, a breakable crate
// definition, the pickup shares and the clear stretch of the first chunk in a tuning record, and
// writers of the tier placeholders, obstacles, crates and car slots the chunk lists. The
// spawning tests and the spawn benchmark share it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/level/collectible.h"
#include "game/level/game_level.h"
#include "game/level/tests/track_fixture.h"

namespace track_test {

// The mission's tier while it lives.
class FixedTier : public MissionTierSource {
 public:
  explicit FixedTier(int32_t tier) : tier_(tier) { MissionTierSource::Set(this); }
  ~FixedTier() override { MissionTierSource::Set(nullptr); }
  FixedTier(const FixedTier&) = delete;
  FixedTier& operator=(const FixedTier&) = delete;
  bool GetCurrentTier(int32_t* tier) override {
    *tier = tier_;
    return true;
  }

 private:
  int32_t tier_;
};

// One tier placeholder: the entity it spawns, its chance and the sons spawned with it.
struct TierEntry {
  TierEntry(std::string target_, float chance_, std::vector<std::string> sons_ = {})  // NOLINT: table rows
      : target(std::move(target_)), chance(chance_), sons(std::move(sons_)) {}

  std::string target;
  float chance = 100.0f;
  std::vector<std::string> sons;
};

// Tier placeholders, written in the class's field order: Entity, Sons, Random.
inline Field Placeholders(std::string name, const std::vector<TierEntry>& entries) {
  orlet::test::ParamWriter writer;
  int index = 0;
  for (const TierEntry& entry : entries) {
    orlet::test::ParamWriter sons;
    for (const std::string& son : entry.sons) sons.Element(orlet::test::element::Path(son));
    const std::string bytes = orlet::test::EntityWriter(name + "_" + std::to_string(index++))
                                  .Param(orlet::test::ParamWriter().Element(orlet::test::element::Path(entry.target)))
                                  .Param(sons)
                                  .Param(orlet::test::ParamWriter().Float(entry.chance))
                                  .Bytes();
    writer.Element(orlet::test::element::Entity("ChunkEntity", bytes));
  }
  return {std::move(name), orlet::test::kTEntity, writer};
}

// Car placeholders (slot, chance), in the class's field order: Car, Random.
inline Field CarPlaceholders(std::string name, const std::vector<std::pair<std::string, float>>& entries) {
  orlet::test::ParamWriter writer;
  int index = 0;
  for (const auto& [target, chance] : entries) {
    const std::string bytes = orlet::test::EntityWriter(name + "_" + std::to_string(index++))
                                  .Param(orlet::test::ParamWriter().Element(orlet::test::element::Path(target)))
                                  .Param(orlet::test::ParamWriter().Float(chance))
                                  .Bytes();
    writer.Element(orlet::test::element::Entity("ChunkCarEntity", bytes));
  }
  return {std::move(name), orlet::test::kTEntity, writer};
}

inline ChunkSpec Named(const std::string& name) {
  ChunkSpec chunk;
  chunk.name = name;
  return chunk;
}

// An obstacle on the central lane, along metres down the chunk.
inline Record Obstacle(const std::string& name, float along) {
  return At(Record("Unbreakable", name, {PathTo("Def", "BoxDef")}), Vec3(0, -along, 0));
}

// A breakable crate of the world's crate definition on the central lane.
inline Record Crate(const std::string& name, float along) {
  return At(Record("Breakable", name, {PathTo("Def", "CrateDef")}), Vec3(0, -along, 0));
}

// A pickup of the world's random definition (its kind drawn at each spawn).
inline Record RandomPickup(const std::string& name, float along) {
  return At(Record("Collectible", name, {PathTo("Def", "RandomDef")}), Vec3(0, -along, 0));
}

// A traffic car slot on the central lane: a race "TrafficCar" record naming its traffic
// definition (the race's entity keys make it), or without one a bare marker for a traffic link
// that needs no definition.
inline Record TrafficSlot(const std::string& name, float along, const std::string& def = {}) {
  if (def.empty()) return At(Record("marker", name), Vec3(0, -along, 0));
  return At(Record("TrafficCar", name, {PathTo("Def", def)}), Vec3(0, -along, 0));
}

// The heaviest content one spawn slice meets (the mission on tier 1): candidate 0 is a crate
// (a breakable copy) with a random pickup as its son, and the one car slot lies further down the
// central lane. trafficDef names the slot's traffic definition.
inline std::vector<Field> HeavySliceFields(float chance = 100.0f) {
  return {Placeholders("GameEntities_Tier1", {{"crate", chance, {"pickup"}}}),
          CarPlaceholders("CarEntities_Tier1", {{"slot", chance}})};
}
inline std::vector<Record> HeavySliceRecords(const std::string& trafficDef = {}) {
  return {Crate("crate", 200.0f), RandomPickup("pickup", 250.0f), TrafficSlot("slot", 300.0f, trafficDef)};
}

// Traffic cars as plain entities with the track position and speeds the test gives them.
class TestTraffic : public TrafficLink {
 public:
  TestTraffic() { TrafficLink::Set(this); }
  ~TestTraffic() override { TrafficLink::Set(nullptr); }
  TestTraffic(const TestTraffic&) = delete;
  TestTraffic& operator=(const TestTraffic&) = delete;
  GameEntity* CreateTrafficCar(const orlet::RecordClass* recordClass, const kovo::String& name,
                               orlet::DataEntity*) override {
    auto* car = new GameEntity(recordClass);
    car->SetName(name);
    ++created;
    return car;
  }
  void DestroyTrafficCar(GameEntity* car) override {
    ++destroyed;
    positions.erase(car);
    delete car;
  }
  void AdvanceAlongLane(GameEntity*, float distance) override { moves.push_back(distance); }
  TrackPosition GetTrackPosition(const GameEntity* car) override { return positions[car]; }
  void SetTrackPosition(GameEntity* car, const TrackPosition& position) override { positions[car] = position; }
  float GetSpeed(const GameEntity*) override { return ownSpeed ? speed : speedFactor * playerSpeed; }
  bool HasOwnSpeed(const GameEntity*) override { return ownSpeed; }
  float GetSpeedFactor(const GameEntity*) override { return speedFactor; }
  float GetTimingOffset(const GameEntity*) override { return offset; }
  bool UsesRefinedTiming() override { return refined; }

  std::map<const GameEntity*, TrackPosition> positions;
  std::vector<float> moves;
  int created = 0;
  int destroyed = 0;
  bool ownSpeed = true;
  float speed = 10.0f;
  float speedFactor = 0.5f;
  float playerSpeed = 0.0f;
  float offset = 0.0f;
  bool refined = false;
};

// Chunk c0 with the given fields (entities along its central lane), c1 and c2, the pickup
// definitions, the crate definition and the level's tuning record. beforeLoad runs on the track
// world once its records are written (more files, more factory keys).
struct SpawnWorld {
  static constexpr int kCrateBones = 4;

  explicit SpawnWorld(std::vector<Field> chunkFields, std::vector<Record> extra = {},
                      std::vector<std::string> pickupDefs = {"Nitro", "Fuel", "ElectricPulse", "Rage"},
                      const std::function<void(TrackWorld&)>& beforeLoad = {}) {
    ChunkSpec chunk;
    chunk.name = "c0";
    chunk.fields = std::move(chunkFields);
    world = std::make_unique<TrackWorld>(std::vector<ChunkSpec>{chunk, Named("c1"), Named("c2")});
    WriteCrate(world->world);
    auto& records = world->records;
    records.push_back(Record("UnbreakableDef", "BoxDef",
                             {solid_test::Text("Model", "box.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0)}));
    records.push_back(Record("BreakableDef", "CrateDef",
                             {solid_test::Text("Model", "crate.pig"), solid_test::Text("ShapeDefName", "crate.def"),
                              Float("DestructionSpeed", 36.0f), Float("Mass", 10.0f), Float("FragmentsMass", 1.0f)}));
    records.push_back(Record("ChunkEntity", "decl", {PathTo("Entity", "unused"), Paths("Sons", {}), Float("Random", 0)}));
    records.push_back(Record("ChunkCarEntity", "carDecl", {PathTo("Car", "unused"), Float("Random", 0)}));
    records.push_back(Record("CollectibleDef", "RandomDef", {Int("Type", 6)}));
    const std::map<std::string, int32_t> kinds = {{"Nitro", 1}, {"Fuel", 8}, {"ElectricPulse", 4}, {"Rage", 5}};
    for (const std::string& name : pickupDefs) records.push_back(Record("CollectibleDef", name, {Int("Type", kinds.at(name))}));
    // Not a marker: the lane definitions embed markers without parameters.
    records.push_back(Record("CollectibleDef", "tuning",
                             {Int("perc_nitro", 40), Int("perc_fixit", 30), Int("perc_ep", 20), Int("perc_rage", 5),
                              Float("MinDistanceWithoutEntities", 100.0f)}));
    for (Record& record : extra) records.push_back(std::move(record));
    if (beforeLoad) beforeLoad(*world);
    loaded = world->Load();
    if (!loaded) return;
    world->world.level.SetGlobalParams(world->Find<GameEntity>("tuning"));
    TrackChunk::ForgetPickupShares();
    chunk0 = world->Chunk("c0");
    chunk0->SetChunkIndex(0);
    chunk0->SetHeld();
  }
  ~SpawnWorld() { DeleteListed(); }
  SpawnWorld(const SpawnWorld&) = delete;
  SpawnWorld& operator=(const SpawnWorld&) = delete;

  // The crate's model (a root, four bones and the centre of mass) and its shape definition
  // (the whole box and a box per fragment).
  static void WriteCrate(solid_test::SolidWorld& solid) {
    std::vector<solid_test::ModelLayout::NodeLayout> nodes;
    std::vector<solid_test::BoxLayout> boxes = {{"Total_COL", Vec3(0, 0, 1), Vec3(4, 2, 2)}};
    for (int i = 0; i < kCrateBones; ++i) {
      const std::string name = "Bone" + std::to_string(i);
      const Vec3 at(static_cast<float>(i) - 1.5f, 0, 1);
      nodes.push_back({name, at});
      boxes.push_back({name, at, Vec3(1, 1, 1)});
      boxes.push_back({name + "_COL", at, Vec3(1, 1, 1)});
    }
    nodes.push_back({"Bone_CenterOfMass", Vec3(0, 0, 1)});
    solid.WriteFile("crate.pig", solid_test::WriteModel(solid_test::ModelLayout(nodes, Vec3(2, 1, 1))));
    solid.WriteText("crate.def", solid_test::ShapeDefXml(boxes));
  }

  bool Spawned(const std::string& name) const {
    return std::any_of(race.refs.begin(), race.refs.end(), [&](const auto& ref) { return ref.first == name; });
  }
  // The definitions of the collectible copies, in spawn order ("" for a copy that is no pickup).
  std::vector<std::string> CopyDefinitions() const {
    std::vector<std::string> names;
    for (const auto& [source, copy] : chunk0->GetSpawnedCopies()) {
      const Collectible* collectible = kovo::TypeCast<Collectible>(copy);
      if (collectible == nullptr) {
        names.push_back("");
        continue;
      }
      names.push_back(collectible->GetDefinition() != nullptr ? collectible->GetDefinition()->GetName().ToStdString()
                                                               : "?");
    }
    return names;
  }
  // What the race's list accepted (the list owns it).
  void DeleteListed() {
    for (GameEntity* entity : race.listed) delete entity;
    race.listed.clear();
  }

  TestRace race;
  TestMission mission;
  std::unique_ptr<TrackWorld> world;
  TrackChunk* chunk0 = nullptr;
  bool loaded = false;
};

}  // namespace track_test
