#pragma once

// Small records a track chunk and the race read: placeholders of entities and cars the chunk
// may bring to life, stretches of a chunk lane with the player's lane rules, the checkpoint
// volume that reports passing racers, and the car filter of a race event.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/level/game_entity.h"
#include "game/level/trigger_base.h"

// Stands for an entity (with its sons) that the chunk uses with a percentage chance; it keeps
// that entity's enabled and visible state equal to its own.
class ChunkEntity : public GameEntity {
 public:
  KOVO_TYPE(ChunkEntity, GameEntity)

  explicit ChunkEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Start() override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;

  float GetRandom() const { return random_; }
  orlet::DataEntity* GetEntity() const { return entity_; }
  size_t GetSonCount() const { return sons_.size(); }
  // Null past the end or for a son that did not resolve.
  orlet::DataEntity* GetSon(size_t index) const { return index < sons_.size() ? sons_[index] : nullptr; }

 private:
  float random_ = 100.0f;
  orlet::DataEntity* entity_ = nullptr;
  std::vector<orlet::DataEntity*> sons_;
};

// A car record the chunk spawns here with a percentage chance (not clamped).
class ChunkCarEntity : public GameEntity {
 public:
  KOVO_TYPE(ChunkCarEntity, GameEntity)

  explicit ChunkCarEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Start() override;

  float GetRandom() const { return random_; }
  orlet::DataEntity* GetCar() const { return car_; }

 private:
  float random_ = 100.0f;
  orlet::DataEntity* car_ = nullptr;
};

// A stretch [begin, end] of a chunk lane (distances along it) and what the player may do there.
class ChunkLaneLogicSegment : public GameEntity {
 public:
  KOVO_TYPE(ChunkLaneLogicSegment, GameEntity)

  explicit ChunkLaneLogicSegment(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Start() override;

  float begin = 0.0f;
  float end = 0.0f;
  bool laneActive = false;
  bool canSwitchToLeft = false;
  bool canSwitchToRight = false;
  bool availableForPlayer = false;
};

// A volume that tells the race manager about the racers passing it.
class Checkpoint : public TriggerBase {
 public:
  KOVO_TYPE(Checkpoint, TriggerBase)

  explicit Checkpoint(const orlet::RecordClass* recordClass) : TriggerBase(recordClass) {}

  void Init() override;
  void OnEnter(GameEntity* partner) override;
  void OnExit(GameEntity*) override {}
  kovo::String GetClassName() const override { return kovo::String("triggerBase"); }
};

// Car attributes a race event may restrict its cars by: one kind and the values of that kind.
class CarFilter : public GameEntity {
 public:
  enum Kind : int32_t {
    kRegion = 0,
    kCountry = 1,
    kModel = 2,
    kManufacturer = 3,
    kCarDef = 4,
    kClass = 5,
    kElectric = 6,
    kYear = 7,
  };

  explicit CarFilter(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Init() override;

  // The kind of a "FilterBy" name (ASCII case ignored, equal length), or -1.
  static int32_t KindOf(std::string_view name);
  // A decimal year as atoi reads it (leading blanks, a sign, digits up to the first other
  // character), saturated to the int range instead of overflowing.
  static int32_t ParseYear(std::string_view text);

  int32_t kind = kRegion;
  std::vector<kovo::String> regions;
  std::vector<kovo::String> countries;
  std::vector<kovo::String> models;
  std::vector<kovo::String> manufacturers;
  std::vector<kovo::String> carDefs;
  std::vector<kovo::String> classes;
  bool electric = false;
  std::vector<uint32_t> years;
};

// ASCII case-insensitive equality of two names of equal length.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
