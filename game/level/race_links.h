#pragma once

// What the level records need of the race code, which lives above this library: the race
// manager's checkpoint notice and the question whether an entity is a racer. The race session
// installs its link (RaceSession); without one the notices are dropped.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"

namespace Json {
class Value;
}  // namespace Json
namespace orlet {
class DataEntity;
class RecordClass;
}  // namespace orlet

class Checkpoint;
class GameEntity;
class RacerEntity;
struct TrackPosition;

class RaceManagerLink {
 public:
  virtual ~RaceManagerLink() = default;
  // The entity as a racer, or null when it is not one.
  virtual GameEntity* AsRacer(GameEntity* entity) = 0;
  // A racer (null for a non-racer) passed the checkpoint.
  virtual void OnCheckpoint(Checkpoint* checkpoint, GameEntity* racer) = 0;
  // The player's car, null when there is no player racer.
  virtual GameEntity* GetPlayerCar() = 0;
  // Whether the entity is still a live car of the race: a racer, or a traffic car the level lists.
  virtual bool IsLiveCar(const GameEntity* entity) = 0;

  // What the endless track asks of the race.
  // The player's racer (its car), null before a race.
  virtual RacerEntity* GetPlayerRacer() = 0;
  virtual float GetSpeedIncrement() = 0;
  virtual void SetSpeedIncrement(float increment) = 0;
  // Whether a pickup of that template name was collected in this race, and recording one.
  virtual bool IsCollectibleUsed(const kovo::String& templateName) = 0;
  virtual void MarkCollectibleUsed(const kovo::String& templateName) = 0;
  // A new car of the race at a place of a chunk (police cars); null when its visual definition
  // is missing. Angles are Euler angles in radians.
  virtual RacerEntity* SpawnAIRacer(const char* carDef, const char* visualDef, const char* name, int32_t chunkIndex,
                                    const kovo::math::Vec3& position, const kovo::math::Vec3& angles) = 0;
  // The level's spawned-entity list. Modes: 0 listed and auto-activated (traffic cars only
  // listed), 1 listed only, 2 auto-activated only. False without a list: the track then makes
  // mode 0 and 2 entities auto-activated itself.
  virtual bool AddEntityRef(GameEntity* entity, int32_t mode) = 0;
  // Unlists and destroys a listed entity.
  virtual void RemoveEntityRef(GameEntity* entity) = 0;
  virtual void RemoveTrafficOfChunk(int32_t chunkIndex) = 0;
  // Hides every listed traffic car (the road they drive on is hidden); they stay listed until
  // the race's purge.
  virtual void HideTraffic() = 0;
  // Destroys every listed entity that is not an Unbreakable and empties the list.
  virtual void PurgeEntityRefs() = 0;
  // Every listed traffic car near the position records the mode.
  virtual void AlertTrafficNear(const kovo::math::Vec3& position, int32_t mode) = 0;
  // The race HUD's checkpoint bonus ("PickChekpoint").
  virtual void ShowCheckpointBonus(float seconds) = 0;
  // The online game configuration's root, null when none is loaded.
  virtual const Json::Value* GetOnlineConfigRoot() = 0;
  // The selected car's top speed statistic in km/h, 0 without one.
  virtual float GetSelectedCarTopSpeed() = 0;
  // Whether the car's nitro ladder waits for its first step (false without a drive module).
  virtual bool IsNitroLadderWaiting(RacerEntity* car) = 0;
  // The GS_GamePlay flash of a beaten speed trap, only while that state is on top.
  virtual void FlashSpeedTrap(uint32_t durationMs) = 0;

  // The installed link, or null.
  static RaceManagerLink* Get();
  static void Set(RaceManagerLink* link);
};

// What the track needs of the traffic cars, whose class lives with the race code: making one from
// a chunk's car slot, moving it along its lane, its track position and its speeds. Without a
// link no traffic is spawned.
class TrafficLink {
 public:
  virtual ~TrafficLink() = default;
  // A new traffic car of the record class and name, initialised, given the car record's
  // definition, started and held; null when none can be made. The caller places it and lists it
  // (or hands it back to DestroyTrafficCar).
  virtual GameEntity* CreateTrafficCar(const orlet::RecordClass* recordClass, const kovo::String& name,
                                       orlet::DataEntity* carRecord) = 0;
  virtual void DestroyTrafficCar(GameEntity* car) = 0;
  // Moves the car along its lane by a signed distance, across chunks.
  virtual void AdvanceAlongLane(GameEntity* car, float distance) = 0;
  virtual TrackPosition GetTrackPosition(const GameEntity* car) = 0;
  virtual void SetTrackPosition(GameEntity* car, const TrackPosition& position) = 0;
  // m/s: the car's own speed when its definition sets one, else its speed factor times the
  // player car's speed (0 without a player car).
  virtual float GetSpeed(const GameEntity* car) = 0;
  virtual bool HasOwnSpeed(const GameEntity* car) = 0;
  virtual float GetSpeedFactor(const GameEntity* car) = 0;
  // The traffic definition's distance the refined time-to-reach formula subtracts.
  virtual float GetTimingOffset(const GameEntity* car) = 0;
  // The process-wide switch of the refined time-to-reach formula.
  virtual bool UsesRefinedTiming() = 0;

  static TrafficLink* Get();
  static void Set(TrafficLink* link);
};

// One step of a mission's level design: the chunk type, the intensity range and the background.
struct LevelDesignStep {
  uint32_t type = 0;
  float intensityStart = 0.0f;
  float intensityEnd = 0.0f;
  int32_t background = 0;
};

// What the track needs of the current mission: its design (kind, tier, steps), the distance
// objective that may force chunks, the rewards of pickups and the speed trap. The level installs
// its link (QuestTrackLink); without one there is no mission: no design steps (the ring stays
// empty), no rewards.
class TrackMissionLink {
 public:
  virtual ~TrackMissionLink() = default;
  // The mission's kind, matched against the chunks' intention.
  virtual uint32_t GetKind() = 0;
  // The mission's tier (1 ... 8 name "Tier N" balancing tables).
  virtual int32_t GetTier() = 0;
  virtual const std::vector<LevelDesignStep>& GetSteps() = 0;
  // The step the design loops back to, and the last step (used when positive and below the
  // step count).
  virtual int32_t GetFirstStep() = 0;
  virtual int32_t GetLastStep() = 0;
  // Whether the balancing table applies: the first objective is a checkpoint race, the mission is
  // not a tutorial and its owning entry has its linked record.
  virtual bool UsesBalancing() = 0;
  // Run before every chunk pick: the distance objective may force chunks.
  virtual void CheckDistanceObjective() = 0;
  virtual void AddCoins(double amount) = 0;
  virtual void AddCash(double amount) = 0;
  virtual void AddPoints(float points) = 0;
  // True when the car beats the speed trap (it is then counted).
  virtual bool CheckSpeedTrap(RacerEntity* car) = 0;
  // The pickup kind counted by a collectible of kind 11.
  virtual int32_t GetCountedPickupKind() = 0;

  static TrackMissionLink* Get();
  static void Set(TrackMissionLink* link);
};
