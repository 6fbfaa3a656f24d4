#pragma once

// The endless track: the registries of the loaded track's chunks and background chunks, and the
// ring of the running race's live chunks by global chunk index (0 is the race's first chunk).
// Each race Start prepares the chunks for the mission and fills the ring; every frame Update adds
// one chunk for each chunk the player passed, spreading the new chunk's content over the following
// drawn frames. The race owns the sequencer and installs it (SetActive); racers, traffic and the
// cameras find their chunks through it.
//
// Chunks and backgrounds belong to the level; the sequencer only points at them. Queries outside
// the ring answer null, -1, 0 or false.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace Json {
class Value;
}  // namespace Json
namespace kovo {
class StatPage;
}  // namespace kovo
namespace orlet {
class DataEntity;
}  // namespace orlet

class BackgroundChunk;
class ChunkLane;
class RaceTrack;
class RacerEntity;
class TrackChunk;
struct TrackPosition;

// A uniform generator for the track's own picks (chunk choice, background fallbacks, police
// names). Seeded from the game's start-up seed; tests script the values it answers first.
class TrackRandom {
 public:
  void Seed(uint32_t seed);
  // A value in [0, 0x7FFFFFFF]: the scripted values first, then the generator's.
  uint32_t Next();
  void Script(std::vector<uint32_t> values);

 private:
  uint64_t state_ = 0x853C49E6748FEA9BULL;
  std::vector<uint32_t> script_;
  size_t scriptAt_ = 0;
};

class TrackChunkSequencer {
 public:
  // Update-cycle states.
  enum State : int32_t { kIdle = 0, kPassed = 1, kAdd = 2, kSpawnEntities = 3, kSpawnTraffic = 4, kShow = 5 };
  // Chunks shorter than this are shown and spawned with their successor.
  static constexpr float kShortChunk = 300.0f;
  static constexpr int32_t kChunkTypes = 5;
  static constexpr int32_t kIntentions = 9;
  static constexpr int32_t kBackgroundKinds = 23;
  static constexpr int32_t kBackgroundShapes = 30;
  // The candidate range of a spawn that takes everything at once.
  static constexpr int32_t kFullSpawn = 1000;

  TrackChunkSequencer();
  ~TrackChunkSequencer();
  TrackChunkSequencer(const TrackChunkSequencer&) = delete;
  TrackChunkSequencer& operator=(const TrackChunkSequencer&) = delete;

  // The running race's sequencer, or null.
  static TrackChunkSequencer* GetActive();
  static void SetActive(TrackChunkSequencer* sequencer);

  // The track's generators: the sequencer's picks and the spawning code's names.
  static TrackRandom& PickRandom();
  static TrackRandom& SpawnRandom();
  // Seeds both from the game's start-up seed.
  static void SeedRandom(int64_t seed);
  // A percentage roll 1 ... 99 of the race generator; tests script the rolls answered first.
  static int32_t RollPercent();
  static void ScriptRolls(std::vector<int32_t> rolls);

  // Race start: prepares the chunks for the mission, fills the ring and spawns the first chunks.
  // False (nothing changed) without a race track.
  bool Start(RaceTrack* track);
  // The next chunk of the level design (forced, debug, step, transition, fallbacks), or null.
  TrackChunk* PickNextChunk();
  // A uniform pick among the listed chunks that are not live and whose intensity lies in
  // [minimum, maximum]; null when none fits.
  TrackChunk* PickFromList(const std::vector<TrackChunk*>& list, float minimum, float maximum);
  // The background to pair with the chunk: forced, special, round robin of (kind, shape), then
  // any of the shape, then any; null when none is registered.
  BackgroundChunk* PickBackground(TrackChunk* chunk);
  // Places the chunk at the newest chunk's end turned by the heading and pushes it (and the
  // background, when given) into the rings.
  void PlaceChunk(TrackChunk* chunk, BackgroundChunk* background);
  // Makes the next picks of a forced kind; removeAhead first drops the chunks ahead of the player.
  void ForceChunks(int32_t code, int32_t count, bool removeAhead, float minimum, float maximum);
  void Update();
  // Picks and places the next chunk now (not entering the ring) so it can be shown early.
  void PrepareForcedNext();
  void ShowForcedNext();

  // Enters a placed chunk as the next global index (tests and tools that lay chunks themselves).
  void AppendChunk(TrackChunk* chunk);
  // The oldest live chunk leaves the ring (it stays reachable as the evicted chunk).
  void EvictOldest();
  // The live chunk of that global index, the evicted one when its index matches, else null.
  TrackChunk* GetChunk(int32_t index) const;
  bool HasChunk(int32_t index) const { return GetChunk(index) != nullptr; }
  // In the ring or the evicted chunk.
  bool IsLive(const TrackChunk* chunk) const;
  int32_t GetFirstIndex() const;
  int32_t GetNextIndex() const { return nextIndex_; }
  size_t GetLiveCount() const { return ring_.size(); }
  uint32_t GetCapacity() const { return capacity_; }
  TrackChunk* GetOldestChunk() const;
  TrackChunk* GetNewestChunk() const { return newestChunk_; }
  TrackChunk* GetEvictedChunk() const { return evicted_; }
  // The ring entry at a position from the oldest, null outside.
  TrackChunk* GetRingChunk(size_t position) const;
  BackgroundChunk* GetRingBackground(size_t position) const;
  size_t GetBackgroundCount() const { return backgrounds_.size(); }
  // The kind of the oldest background in the ring, -1 when it is empty.
  int32_t GetOldestBackgroundKind() const;
  // Null unless the sequencer is active and the chunk live.
  ChunkLane* GetLane(int32_t chunkIndex, int32_t slot) const;
  // The path segment of the lane closest to a world position; -1 when the chunk is not live or
  // the lane has no path.
  int32_t FindLaneSegment(int32_t chunkIndex, int32_t slot, const kovo::math::Vec3& position) const;
  // The spawn spots of the racer's chunk; empty when that chunk is not live.
  const std::vector<orlet::DataEntity*>& GetSpawnSpots(const RacerEntity* racer) const;
  // The input definition of the first AI entry whose chunk number is above the value, else of
  // the last; null on an empty table.
  orlet::DataEntity* GetAiInputDef(uint32_t value) const;
  void AddDebugChunk(TrackChunk* chunk);
  // Hides and disables every background and registered chunk, the live chunks' special
  // backgrounds, and hides the race's traffic with them.
  void HideAll();
  // Moves a racer along the track by distance and answers its world track point: the racer's
  // position when its chunk is not live, (0, 0, 0) while inactive.
  void AdvanceRacer(kovo::math::Vec3* point, RacerEntity* racer, float distance);
  // A chunk being destroyed leaves the rings and the evicted place (its index stays used).
  void ForgetChunk(const TrackChunk* chunk);
  void ForgetBackground(const BackgroundChunk* background);
  bool IsActive() const { return active_; }
  void SetActiveFlag(bool active) { active_ = active; }
  int32_t GetState() const { return state_; }
  int32_t GetStep() const { return step_; }
  int32_t GetHeading() const { return heading_; }
  float GetTotalLength() const { return totalLength_; }
  int32_t GetBackgroundKind() const { return backgroundKind_; }
  int32_t GetPendingForcedPicks() const { return forcedPicks_; }
  // The track's debug page, named after the race track at Start, with its columns declared (the
  // sequencer writes no rows); null before the first Start.
  const kovo::StatPage* GetDebugPage() const { return debugPage_.get(); }
  TrackChunk* GetForcedNext() const { return forcedNext_; }
  void SetStartPosition(const kovo::math::Vec3& position) { startPosition_ = position; }
  // The game's count of chunks shown ahead (3 unless changed).
  static uint32_t GetVisibleChunkSetting();
  static void SetVisibleChunkSetting(uint32_t count);
  // A value of the level's global tuning record, the fallback without one.
  static float GetTuning(const char* key, float fallback);

  // Checkpoints of a balancing table: (distance, time bonus) pairs.
  struct Balancing {
    uint32_t distance = 0;
    uint32_t time = 0;
  };
  // Reads the tier's table from a "tournamentBalancing" object; elements whose "distance" or
  // "time" is not an integer >= 0 are dropped. "tier3" for tier 3; other tiers as tier 1.
  static std::vector<Balancing> ReadBalancing(const Json::Value& tournamentBalancing, int32_t tier);
  // The same from the online configuration's root ("tournamentBalancing" in it).
  static std::vector<Balancing> ReadBalancingFromRoot(const Json::Value& root, int32_t tier);
  void SetBalancing(std::vector<Balancing> table) { balancing_ = std::move(table); }
  const std::vector<Balancing>& GetBalancing() const { return balancing_; }
  bool HasBalancing() const { return !balancing_.empty(); }
  float GetNextPlacementDistance() const;
  void AdvancePlacement();
  float GetNextCheckpointDistance() const;
  // The time bonus of the checkpoint reached; 0 (cursor unmoved, no HUD call) on an empty table.
  float PickCheckpoint();
  float GetCheckpointProgress() const;
  // Places the checkpoint copies that fall on a chunk being enabled.
  void PlaceCheckpoints(TrackChunk* chunk);

  // The distance along the track from a to b (a behind b); false when it cannot be measured.
  bool GetTrackDistance(const TrackPosition& a, const TrackPosition& b, float* distance) const;
  bool GetTrackDistanceSameLane(const TrackPosition& a, const TrackPosition& b, float* distance) const;
  void RespawnAll();
  void ReleaseAllSpawned();
  void AlertTrafficNear(const kovo::math::Vec3& position, int32_t mode);

  // The process-wide registries, filled while the level loads.
  static void RegisterChunk(TrackChunk* chunk);
  // Removes the chunk wherever it is listed.
  static void UnregisterChunk(TrackChunk* chunk);
  // Empty when none is registered there.
  static const std::vector<TrackChunk*>& GetRegisteredChunks(uint32_t type, uint32_t intention);
  static size_t GetRegisteredCount();
  static void ClearRegistry();
  // Hides the background and files it by (kind, shape) when used, else with the spare ones.
  static void AddBackgroundChunk(BackgroundChunk* background, bool used);
  static void RemoveBackgroundChunk(const BackgroundChunk* background);
  static const std::vector<BackgroundChunk*>& GetRegisteredBackgrounds(int32_t kind, uint32_t shape);
  static const std::vector<BackgroundChunk*>& GetSpareBackgrounds();

 private:
  struct Cursor {
    int32_t index = 0;
    float sum = 0.0f;
  };
  float NextDistance(const Cursor& cursor) const;
  void Advance(Cursor& cursor) const;
  static uint32_t ChunkCount(float value);
  void PrepareChunksForMission(const RaceTrack& track);
  void ShowAndSpawn(TrackChunk* chunk, BackgroundChunk* background, bool withTraffic);
  void PlaceAtEnd(TrackChunk* chunk, int32_t heading) const;
  void RemoveAhead();
  void StepSpeedIncrement();
  void UpdateIdle();
  void UpdateAdd();
  void UpdateSpawnEntities();
  void UpdateSpawnTraffic();
  void UpdateShow();
  int32_t VisibleCount() const;
  // The ring position of the last visible chunk, clamped to the ring.
  size_t VisiblePosition(size_t size) const;
  int32_t FirstStep() const;
  int32_t LastStep() const;
  TrackChunk* PickFromDesign();
  TrackChunk* PickAnyFree();
  TrackChunk* PickTransition(uint32_t shape, uint32_t kind);
  bool IsPickable(const TrackChunk* chunk) const;
  size_t CountPickable() const;
  bool IsBackgroundLive(const BackgroundChunk* background) const;
  bool IsRingFull() const;
  bool SumCentralLengths(int32_t from, int32_t to, double* sum) const;
  bool MeasureDistance(const TrackPosition& a, const TrackPosition& b, float* distance) const;

  std::vector<TrackChunk*> ring_;
  std::vector<BackgroundChunk*> backgrounds_;
  std::vector<TrackChunk*> debugChunks_;
  std::vector<orlet::DataEntity*> aiTable_;
  std::vector<Balancing> balancing_;
  std::map<int32_t, std::map<uint32_t, uint32_t>> backgroundCounters_;
  kovo::math::Vec3 startPosition_;
  RaceTrack* track_ = nullptr;
  TrackChunk* evicted_ = nullptr;
  BackgroundChunk* evictedBackground_ = nullptr;
  TrackChunk* newestChunk_ = nullptr;
  BackgroundChunk* newestBackground_ = nullptr;
  TrackChunk* forcedNext_ = nullptr;
  BackgroundChunk* forcedNextBackground_ = nullptr;
  TrackChunk* trafficChunk_ = nullptr;
  int32_t nextIndex_ = 0;
  uint32_t capacity_ = 0;
  float totalLength_ = 0.0f;
  int32_t heading_ = 0;
  int32_t step_ = 0;
  int32_t backgroundKind_ = 0;
  int32_t plainChunks_ = 0;
  int32_t forcedPicks_ = 0;
  uint32_t forcedType_ = 0;
  float forcedMinimum_ = 0.0f;
  float forcedMaximum_ = 0.0f;
  int64_t chunksWithoutTraffic_ = 0;
  bool active_ = true;
  bool excludeTests_ = false;
  int32_t state_ = kIdle;
  bool advancePending_ = false;
  // The pending advance was asked for by the player's pass into a chunk (not only by a short ring,
  // which the add under way may have filled meanwhile).
  bool passPending_ = false;
  int32_t entityStep_ = 0;
  int32_t trafficStep_ = 0;
  uint32_t lastFrame_ = 0;
  bool frameSeen_ = false;
  uint32_t speedEntry_ = 0;
  uint32_t speedChunksLeft_ = 0;
  Cursor placement_;
  Cursor checkpoint_;
  std::unique_ptr<kovo::StatPage> debugPage_;
};
