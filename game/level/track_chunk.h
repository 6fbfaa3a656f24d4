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
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "game/level/game_entity.h"
#include "game/level/script_host.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/level/unbreakable.h"

namespace orlet {
class Movie;
}  // namespace orlet

namespace kovo::video {
class Painter;
}  // namespace kovo::video

class ChunkLane;
class StuntInitiator;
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
class TrafficLink;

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
  // Holding loads the chunk's own model and body and holds every tier entity and car switched
  // off; every hold (also of a held chunk) builds the lane paths and fills the lane stunt lists
  // afresh.
  void SetHeld() override;
  void ClearHeld() override;
  // The chunk carries its lanes and the entities and cars of every tier (with the sons of tier
  // placeholders), its spawn spots and police markers; turns are about the chunk position.
  void SetPosition(const kovo::math::Vec3& position) override;
  void SetRotation(const kovo::math::Quaternion& rotation) override;
  // Switches the chunk with the switchable entities of its current tier (and the tier-0 ones
  // under "UseCommonEntities"); switching off stops the movies controlling their entities.
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  // Set when the background brings its own collision: the chunk's own body then leaves the
  // world while the chunk is enabled.
  void SetBackgroundCollision(bool on);
  bool HasBackgroundCollision() const { return backgroundCollision_; }
  // Points the movies' entity tracks at the spawned copies of their entities (true) or back at
  // the templates (false).
  void RedirectMovieTracks(bool toCopies);
  const std::vector<orlet::Movie*>& GetMovies() const { return movies_; }
  // The chunk's scripts ("OnSpawn"), compiled at Start on the level's script host; null without one.
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }
  // Each lane whose path has two points or more as a line strip in world space, one colour per
  // slot, through the debug painter the level hands its entities.
  void DebugDraw(int32_t mode) override;
  void DrawLanes(kovo::video::Painter& painter) const;
  // The colour of a slot's lane in DrawLanes (0xAARRGGBB).
  static uint32_t GetLaneColour(int32_t slot);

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

  // The stunt initiators nearest a lane for the current entity tier, sorted by x; empty for a
  // slot outside 0 … 7.
  const std::vector<StuntInitiator*>& GetLaneStunts(int32_t slot) const;
  const std::vector<StuntInitiator*>& GetLaneStunts(int32_t slot, int32_t tier) const;
  // Where the next chunk starts: the model's "end" node placed with the chunk, else the chunk
  // position.
  kovo::math::Vec3 GetEndPosition() const;
  float GetCentralLaneLength() const { return centralLaneLength_; }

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

  // The race's numbers of a placed chunk: its global index, where it starts along the track, the
  // background kind and plain-chunk count in force when it was placed.
  int32_t GetChunkIndex() const { return chunkIndex_; }
  void SetChunkIndex(int32_t index) { chunkIndex_ = index; }
  float GetStartDistance() const { return startDistance_; }
  void SetStartDistance(float distance) { startDistance_ = distance; }
  int32_t GetPlacedBackgroundKind() const { return placedBackgroundKind_; }
  int32_t GetPlacedPlainChunks() const { return placedPlainChunks_; }
  void RecordBackground(int32_t kind, int32_t plainChunks) {
    placedBackgroundKind_ = kind;
    placedPlainChunks_ = plainChunks;
  }

  // Content spawning. Candidates are numbered from 0 in order (tier entries, their sons with
  // their number, then the common entities); a call spawns those numbered in [first, end). Each
  // candidate's roll is drawn once per spawn and kept until the chunk is picked again.
  enum TrafficState : int32_t { kTrafficNone = 0, kTrafficPartial = 1, kTrafficDone = 2 };
  // True when nothing is left to spawn; police cars, movie redirection and "OnSpawn" run once,
  // in the call that completes the spawn.
  bool SpawnEntities(float minimumDistance, int32_t first, int32_t end);
  void SpawnChunkEntity(GameEntity* entity, float minimumDistance, int32_t number, int32_t first, int32_t end);
  bool SpawnTraffic(float minimumDistance, int32_t first, int32_t end);
  // Undoes a spawn: copies destroyed, traffic of the chunk removed, lane stunt lists emptied.
  void ReleaseSpawned();
  // A collectible copy of a template at a place, owned by the chunk; null when none is made.
  GameEntity* SpawnCollectibleCopy(GameEntity* collectibleTemplate, const kovo::math::Vec3& position,
                                   const kovo::math::Quaternion& rotation);
  // Cleared when the sequencer picks the chunk.
  void ResetSpawnState();
  bool IsSpawned() const { return spawnedFlag_; }
  void SetSpawned(bool spawned) { spawnedFlag_ = spawned; }
  int32_t GetTrafficState() const { return trafficState_; }
  void SetTrafficState(int32_t state) { trafficState_ = state; }
  size_t GetSpawnedCopyCount() const { return spawned_.size(); }
  // The random pickup shares ("perc_nitro", "perc_fixit", "perc_ep", "perc_rage") are read once,
  // at the first random pickup; this makes the next one read them again.
  static void ForgetPickupShares();
  const std::vector<std::pair<orlet::Entity*, orlet::Entity*>>& GetSpawnedCopies() const { return spawned_; }

 private:
  static int32_t UsedTier(const std::array<std::vector<orlet::DataEntity*>, kTiers>& tiers);
  void ClearLaneStunts();
  void FillLaneStunts();
  void SpawnPoliceCars();
  void DestroySpawnedCopies();
  // In the race's first chunk, nearer than the distance to its lane's start.
  bool IsNearStart(const orlet::Entity& entity, float minimumDistance) const;
  void SpawnTrafficCar(TrafficLink& traffic, const orlet::Entity& slot, const TrackPosition& from,
                       const RacerEntity* player, float minimumDistance);
  // The time the car takes to reach its authored place with the player; 0 when the reference
  // speed or the refined formula's denominator is not above 0.
  static float TimeToReach(TrafficLink& traffic, const GameEntity& car, const RacerEntity* player, float distance,
                           float* carSpeed);
  // Every distinct entity the chunk carries when it moves (lanes excluded), each once.
  std::vector<orlet::DataEntity*> CarriedEntities() const;
  // The entities the chunk switches with itself, each once: the tier-0 entities under
  // "UseCommonEntities" (common), or those of the current entity tier with the sons of its
  // placeholders.
  std::vector<GameEntity*> SwitchedEntities(bool common) const;

  std::array<std::vector<orlet::DataEntity*>, kTiers> entityTiers_;
  std::array<std::vector<orlet::DataEntity*>, kTiers> carTiers_;
  std::vector<orlet::DataEntity*> spawnSpots_;
  std::vector<orlet::DataEntity*> policeMarkers_;
  std::vector<orlet::Movie*> movies_;
  std::unique_ptr<ScriptComponent> scripts_;
  // The spawned copies of template entities, owned by the chunk.
  std::vector<std::pair<orlet::Entity*, orlet::Entity*>> spawned_;
  std::array<ChunkLane*, kLaneSlots> lanes_{};
  std::array<std::array<std::vector<StuntInitiator*>, kTiers>, kLaneSlots> laneStunts_;
  float centralLaneLength_ = 0.0f;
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
  bool backgroundCollision_ = false;
  int32_t chunkIndex_ = -1;
  float startDistance_ = 0.0f;
  int32_t placedBackgroundKind_ = 0;
  int32_t placedPlainChunks_ = 0;
  int32_t trafficState_ = kTrafficNone;
  bool spawnedFlag_ = false;
  bool spawnCompleted_ = false;
  // The rolls of this spawn by candidate number (-1: not drawn yet).
  std::vector<int32_t> entityRolls_;
  std::vector<int32_t> trafficRolls_;
};
