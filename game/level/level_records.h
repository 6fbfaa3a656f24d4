#pragma once

// The level's own records: the level definition (fog, first race event, reflection and slice
// switches, global script), the level-design entries of races, the race event and race track,
// and the plain point records of race graphs, camera rails and named positions.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/level/game_entity.h"
#include "game/level/script_host.h"

// The level's definition; the last one constructed is the current one until it is destroyed.
class LevelDef : public GameEntity {
 public:
  explicit LevelDef(const orlet::RecordClass* recordClass);
  ~LevelDef() override;

  void Init() override;
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }

  static LevelDef* GetCurrent();
  // Runs "GlobalScript" on the level's script machine; false when there is none or it fails.
  bool RunGlobalScript();
  // 0xAARRGGBB from four components in 0 … 255: each truncated, NaN and negatives as 0, and only
  // the low 8 bits kept (300 gives 44).
  static uint32_t PackFogColour(const std::array<float, 4>& rgba);

  orlet::DataEntity* defaultRaceEvent = nullptr;
  kovo::String levelName;
  bool enableParaboloidReflection = true;
  bool enableRoadReflection = true;
  bool enableSliceRendering = false;
  float sliceRenderingDistance = 800.0f;

 private:
  std::unique_ptr<ScriptComponent> scripts_;
};

// The AI input definition used up to a chunk number.
class LevelDesignAI : public GameEntity {
 public:
  KOVO_TYPE(LevelDesignAI, GameEntity)

  explicit LevelDesignAI(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Start() override;

  uint32_t GetChunkNumber() const { return chunkNumber_; }
  orlet::DataEntity* GetInputDefRef() const { return inputDef_; }

 private:
  uint32_t chunkNumber_ = 0;
  orlet::DataEntity* inputDef_ = nullptr;
};

// A chunk's event type, intensity range and background, and the mission design's name tables.
class LevelDesignChunkValue : public GameEntity {
 public:
  KOVO_TYPE(LevelDesignChunkValue, GameEntity)

  explicit LevelDesignChunkValue(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Start() override;

  // Table indices by name (ASCII case ignored, equal length); 0 for no match.
  static uint32_t ParseEventType(std::string_view name);
  static uint32_t ParseDesignIntention(std::string_view name);
  // The level-design name of an intention; "no intention" outside the table.
  static const char* GetIntentionLevelName(int32_t index);

  uint32_t type = 0;
  std::array<float, 2> intensityRange{0.0f, 0.0f};
  uint32_t backgroundType = 0;
};

// A race: its track, its (car, AI) pairs, its car filters and its start and finish scripts.
class RaceEventEntity : public GameEntity {
 public:
  KOVO_TYPE(RaceEventEntity, GameEntity)

  struct CarEntry {
    orlet::DataEntity* carDef = nullptr;
    orlet::DataEntity* aiDef = nullptr;
  };

  explicit RaceEventEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Init() override;
  void Start() override;
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }

  orlet::DataEntity* GetRaceTrack() const { return raceTrack_; }
  const std::vector<CarEntry>& GetCarEntries() const { return cars_; }
  const std::vector<orlet::DataEntity*>& GetCarFilters() const { return filters_; }

  // "OnStart" with "_countdownEnabled" the number 1, or 0 when the debug settings are on and
  // their countdown flag is off.
  void OnStart();
  void OnStartGameplay();
  void OnFinish();

 private:
  orlet::DataEntity* raceTrack_ = nullptr;
  std::vector<CarEntry> cars_;
  std::unique_ptr<ScriptComponent> scripts_;
  std::vector<orlet::DataEntity*> filters_;
};

// What the chunk sequencer keeps of a race: chunks kept built, the speed steps, the AI entries,
// the checkpoint entity, the test switch and the level configuration script.
class RaceTrack : public GameEntity {
 public:
  explicit RaceTrack(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Init() override;
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }
  // Runs "ConfigureLevel"; false when the track has none.
  bool ConfigureLevel();

  uint32_t numChunks = 2;
  // (chunk count, speed increment) steps in record order.
  std::vector<std::pair<float, float>> speedIncrements;
  std::vector<orlet::DataEntity*> levelDesignAI;
  orlet::DataEntity* checkpointEntity = nullptr;
  bool test = false;

 private:
  std::unique_ptr<ScriptComponent> scripts_;
};

// A node of a graph of race points.
class RacePoint : public GameEntity {
 public:
  explicit RacePoint(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  void Init() override;
  // Race points run no timer and no sounds.
  void Update() override {}

  float leftWidth = 0.0f;
  float rightWidth = 0.0f;
  kovo::String priority;
  bool canSpawn = false;
  std::vector<kovo::String> nextPoints;
};
