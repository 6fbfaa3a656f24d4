#pragma once

// One authored piece of road: up to eight lanes, the entities and cars it may show in six
// difficulty tiers, and the numbers the sequencer chooses and chains it by. All chunks of a
// track are loaded with the level and reused; chunks marked for the game register with the
// process-wide chunk registry and leave it when destroyed.
//
// Tier indices from missions and the level are taken as they come: below 0 is tier 0, above 5
// an empty tier. Slot and index queries answer null or -1 outside their ranges.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/math.h"
#include "game/level/game_entity.h"
#include "game/level/unbreakable.h"

class ChunkLane;
class TrackChunk;

// The tier the current mission asks for; the mission code installs it. Without one (or when
// it has no mission) the chunk uses the level's default tier.
class MissionTierSource {
 public:
  virtual ~MissionTierSource() = default;
  // False when no mission is running.
  virtual bool GetCurrentTier(int32_t* tier) = 0;

  static MissionTierSource* Get();
  static void Set(MissionTierSource* source);
};

class RacerEntity;

// The chunk registry of the sequencer (chunks by type, then intention, in registration order)
// and the ring of the running race's live chunks by global chunk index (0 is the race's first
// chunk). The race installs the running sequencer; racers find their chunks through it.
class TrackChunkSequencer {
 public:
  // The running race's sequencer, or null.
  static TrackChunkSequencer* GetActive();
  static void SetActive(TrackChunkSequencer* sequencer);

  // Enters a placed chunk as the next global index.
  void AppendChunk(TrackChunk* chunk);
  // The oldest live chunk leaves the ring (it stays reachable as the evicted chunk).
  void EvictOldest();
  // The live chunk of that global index, the evicted one when its index matches, else null.
  TrackChunk* GetChunk(int32_t index) const;
  bool HasChunk(int32_t index) const { return GetChunk(index) != nullptr; }
  int32_t GetFirstIndex() const { return firstIndex_; }
  size_t GetLiveCount() const { return ring_.size(); }
  // Moves a racer along the track by distance and answers its world track point: the racer's
  // position when its chunk is not live.
  void AdvanceRacer(kovo::math::Vec3* point, RacerEntity* racer, float distance);
  // A chunk being destroyed leaves the ring and the evicted place (its index stays used).
  void ForgetChunk(const TrackChunk* chunk);

  static void RegisterChunk(TrackChunk* chunk);
  // Removes the chunk wherever it is listed.
  static void UnregisterChunk(TrackChunk* chunk);
  // Empty when none is registered there.
  static const std::vector<TrackChunk*>& GetRegisteredChunks(uint32_t type, uint32_t intention);
  static size_t GetRegisteredCount();
  static void ClearRegistry();

 private:
  std::vector<TrackChunk*> ring_;
  int32_t firstIndex_ = 0;
  TrackChunk* evicted_ = nullptr;
  int32_t evictedIndex_ = -1;
};

// The chunk's model and own body are those of an obstacle of its "Def".
class TrackChunk : public Unbreakable {
 public:
  KOVO_TYPE(TrackChunk, Unbreakable)

  static constexpr int32_t kLaneSlots = 8;
  static constexpr int32_t kTiers = 6;
  static constexpr int32_t kBossLane = 0;
  static constexpr int32_t kCentralLane = 4;
  static constexpr float kDefaultLength = 400.0f;

  explicit TrackChunk(const orlet::RecordClass* recordClass) : Unbreakable(recordClass) {}
  ~TrackChunk() override;

  void Init() override;
  void Start() override;

  // Builds the path of each distinct lane for the chunk's place and shape (a lane named by two
  // slots once). Part of holding the chunk.
  void BuildLanePaths();

  // Null outside 0 … 7.
  ChunkLane* GetLane(int32_t slot) const;
  // A lane that has a path, or null (a lane without one counts as an empty slot).
  ChunkLane* GetUsableLane(int32_t slot) const;
  // The slot itself when it has a lane; else the first lane above it (slots below 5) or below
  // it (from 5 on), then the other direction; -1 when the chunk has no lane.
  int32_t GetNeighbourLane(int32_t slot) const;
  // The nearest of lanes 1 … 7 to a world position (never the boss lane), skipping excluded;
  // an equal distance keeps the earlier slot. -1 when none has a path.
  int32_t FindNearestLane(const kovo::math::Vec3& worldPosition, int32_t* segment, float* t,
                          int32_t excludedSlot = -1) const;

  // The tier the current mission (or the level's default) asks for, before any fallback.
  static int32_t GetRequestedTier();
  // The tier used: the requested one when it is 0 or below (as 0) or not empty, else the
  // highest of 1 … 5 that is not empty.
  int32_t GetEntityTier() const;
  int32_t GetCarTier() const;
  // The entity of a tier (the target of a tier 1 … 5 placeholder); null outside the lists.
  GameEntity* GetTierEntity(int32_t index, int32_t tier) const;
  orlet::DataEntity* GetTierCar(int32_t index, int32_t tier) const;
  size_t GetTierEntityCount(int32_t tier) const;
  size_t GetTierCarCount(int32_t tier) const;

  uint32_t GetType() const { return type_; }
  uint32_t GetIntention() const { return intention_; }
  int32_t GetIntensity() const { return intensity_; }
  float GetLength() const { return length_; }
  uint32_t GetTurnRotation() const { return turnRotation_; }
  uint32_t GetChunkShape() const { return chunkShape_; }
  bool IsUsedInGame() const { return usedInGame_; }
  bool IsTest() const { return test_; }
  bool UsesCommonEntities() const { return useCommonEntities_; }
  const std::vector<orlet::DataEntity*>& GetSpawnSpots() const { return spawnSpots_; }
  const std::vector<orlet::DataEntity*>& GetPoliceCarMarkers() const { return policeMarkers_; }
  orlet::DataEntity* GetSpecialBackground() const { return specialBackground_; }

 private:
  static int32_t UsedTier(const std::array<std::vector<orlet::DataEntity*>, kTiers>& tiers);

  std::array<std::vector<orlet::DataEntity*>, kTiers> entityTiers_;
  std::array<std::vector<orlet::DataEntity*>, kTiers> carTiers_;
  std::vector<orlet::DataEntity*> spawnSpots_;
  std::vector<orlet::DataEntity*> policeMarkers_;
  std::array<ChunkLane*, kLaneSlots> lanes_{};
  orlet::DataEntity* specialBackground_ = nullptr;
  uint32_t type_ = 0;
  uint32_t intention_ = 0;
  int32_t intensity_ = 0;
  float length_ = kDefaultLength;
  uint32_t turnRotation_ = 0;
  uint32_t chunkShape_ = 0;
  bool usedInGame_ = false;
  bool test_ = false;
  bool useCommonEntities_ = false;
  bool registered_ = false;
};
