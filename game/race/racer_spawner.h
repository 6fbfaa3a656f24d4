#pragma once

// Makes the cars and controllers of a race when the level starts one: the player's car with the
// player controller and, in a boss mission, the boss car with the boss controller and its
// decoration. It chooses each car's paint, hands every car to the race manager as a racer and
// answers lookups (the player's car, a car's controller, a car by spawn order).
//
// Ownership: the spawner owns every controller of its entries and the cars it made; a reused
// garage car stays its owner's. The player and boss controllers are also reachable process-wide
// (GetPlayerController, GetBossController) while an entry or the spawn in progress holds them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/cars/car_visual_entity.h"

namespace kovo::cars {
class CarDefEntity;
class CarEntity;
class CarInputController;
class AiInputDef;
class CarSoundPlayer;
}  // namespace kovo::cars

namespace kovo::physics {
class ShapeDef;
}  // namespace kovo::physics

namespace kovo::scene {
class Model;
}  // namespace kovo::scene

class GameEntity;
class GameLevel;
namespace orlet {
class DataEntity;
}  // namespace orlet
class RaceManager;

// What a race asks for: the mission's car to try and boss car, its area, and the profile's car
// and paint. The missions and the profile fill it; without them the defaults spawn the profile's
// car alone.
struct RaceSpawnRequest {
  kovo::String carTry;       // a car name; empty: none
  kovo::String bossCar;      // a car name; empty: no boss
  kovo::String area;         // the mission's area record name
  kovo::String profileCar;   // the entity name of the profile's selected car
  kovo::String profilePaint; // the profile's visual for the car raced
  bool nitroObjective = false;  // the first objective is Nitro
};

class RacerSpawner {
 public:
  struct SpawnEntry {
    GameEntity* gridSpot = nullptr;  // never filled
    kovo::cars::CarEntity* car = nullptr;
    kovo::cars::CarInputController* controller = nullptr;
    bool isPlayer = false;
    bool ownsCar = false;  // the spawner made the car (a reused garage car is not its own)
  };

  // What the spawner calls that lives elsewhere; defaults over the level and its database.
  class Hooks {
   public:
    virtual ~Hooks() = default;
    // A car definition by car name (the garage's), or null.
    virtual kovo::cars::CarDefEntity* FindCarDefByCarName(const kovo::String& carName);
    // A car definition entity by entity name, or null.
    virtual kovo::cars::CarDefEntity* FindCarDefByEntityName(const kovo::String& name);
    // A new car of the "CarVisual" class named name, initialised with the definition and paint;
    // null without the class. SetUpCar readies it for the race.
    virtual kovo::cars::CarEntity* CreateCar(const kovo::cars::CarDefEntity* definition, const kovo::String& name,
                                             const kovo::String& paint);
    // Readies a new drawn car for the race: the graphics options of the game's performance
    // settings, the player flag (with sound, sensors and the pulse effect for the player), the
    // race set-up of the definition and paint, the engine on. Other cars are left as they are.
    // False when the race set-up fails.
    // The car the garage showed, taken over as the player's: the garage built it for show only,
    // so it gets the race's set-up (SetUpCar with its current paint) and ghost mode. False
    // (the car stays the garage's, nothing is spawned) when the set-up fails.
    virtual bool SetUpGarageCar(kovo::cars::CarEntity* car, const kovo::cars::CarDefEntity* definition);
    virtual bool SetUpCar(kovo::cars::CarEntity* car, const kovo::cars::CarDefEntity* definition,
                          const kovo::String& paint, bool asPlayer);
    // The chassis shape of the definition's cars; null: the shape its physics specs name.
    virtual const kovo::physics::ShapeDef* FindChassisShape(const kovo::cars::CarDefEntity* definition) {
      (void)definition;
      return nullptr;
    }
    virtual void DestroyCar(kovo::cars::CarEntity* car);
    // The player controller made from the "PlayerInputDef" record; the boss controller, with the
    // AI tuning record of the race track's first level-design entry when the level has one.
    virtual kovo::cars::CarInputController* CreatePlayerController();
    virtual kovo::cars::CarInputController* CreateBossController();
    // The "BossDeco" entity attached to the car as its decoration; false without it.
    virtual bool AttachBossDecoration(kovo::cars::CarEntity* car) {
      (void)car;
      return false;
    }
    // Full nitro tank, then nitro started.
    virtual void StartNitroObjective(kovo::cars::CarEntity* car);
    // The racers are spawned and handed to the race's set pieces, the chase reset.
    virtual void OnRaceSpawned() {}
    // A random number for the "Daily Run" paint.
    virtual int32_t Random();
  };

  static constexpr const char* kDailyRunArea = "Daily Run";

  // Installs the drawn cars' process-wide sources while it lives (the track's oldest background
  // kind, the effect names of the global parameters, the sound player) unless others are set.
  RacerSpawner();
  // Clears like Clear.
  virtual ~RacerSpawner();
  RacerSpawner(const RacerSpawner&) = delete;
  RacerSpawner& operator=(const RacerSpawner&) = delete;

  void SetLevel(GameLevel* level) { level_ = level; }
  void SetRaceManager(RaceManager* manager) { raceManager_ = manager; }
  void SetHooks(Hooks* hooks) { hooks_ = hooks != nullptr ? hooks : &defaultHooks_; }
  Hooks& GetHooks() const { return *hooks_; }

  void Enable() { enabled_ = true; }
  bool IsEnabled() const { return enabled_; }
  // Spawns the player and the boss and hands them to the race manager, as racers and as the
  // duel's and chase's cars, and resets the game's police chase; then startTrack starts the track
  // and, last, a nitro objective fills the player's tank and starts its nitro. Nothing while
  // disabled (startTrack is not called).
  // Prepared models and sound generators that no racer took are released once the racers are
  // spawned.
  void SpawnRace(const RaceSpawnRequest& request, const std::function<void()>& startTrack = {});
  // Makes the model of the car and paint the request's player will race, ahead of the race
  // (CarVisualEntity::PrepareRaceModel), for the spawn to take. A "Daily Run" paint is drawn at
  // random at the spawn, so no model is prepared for it. The player's car's engine, grind and
  // two-wheels generators are prepared too (CarSoundSet::PrepareGenerators), for a "Daily Run"
  // as well. Answers the model made; null when no model was prepared.
  const kovo::scene::Model* PreparePlayerCar(const RaceSpawnRequest& request);
  // The race manager forgets every car; owned cars and every controller go; disabled, empty.
  // The name counter starts again at "%Racer0".
  void Clear();
  // A car for the definition driven by controller, or null (disabled, no controller, no
  // definition, no car class).
  kovo::cars::CarEntity* SpawnCar(const kovo::cars::CarDefEntity* definition,
                                  kovo::cars::CarInputController* controller, bool asPlayer);
  // False (nothing appended) while disabled or without car or controller.
  bool AddEntry(kovo::cars::CarEntity* car, kovo::cars::CarInputController* controller, bool isPlayer,
                bool ownsCar = false);

  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const SpawnEntry* GetEntry(uint32_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  kovo::cars::CarEntity* GetEntryCar(uint32_t index) const;
  kovo::cars::CarEntity* GetPlayerCar() const { return playerCar_; }
  kovo::cars::CarInputController* FindController(const GameEntity* car) const;
  GameEntity* GetPlayerGridSpot() const;
  // The next paint of the definition's cycle, skipping avoid when another exists; empty without
  // visuals.
  kovo::String NextVisual(const kovo::cars::CarDefEntity* definition, const kovo::String& avoid);
  uint32_t GetNameCounter() const { return nameCounter_; }

  static kovo::cars::CarInputController* GetPlayerController();
  static kovo::cars::CarInputController* GetBossController();

 private:
  void SpawnRacers();
  const kovo::cars::CarDefEntity* PlayerDefinition(const RaceSpawnRequest& request);
  kovo::String ChoosePaint(const kovo::cars::CarDefEntity* definition, kovo::cars::CarInputController* controller);
  bool EntryOwnsController(const kovo::cars::CarInputController* controller) const;
  // Deletes the global controller unless an entry owns it; the pointer is cleared.
  void DropGlobalController(kovo::cars::CarInputController** global);

  std::vector<SpawnEntry> entries_;
  bool enabled_ = false;
  RaceSpawnRequest request_;
  kovo::cars::CarEntity* playerCar_ = nullptr;
  struct NoCaseLess {
    bool operator()(const kovo::String& a, const kovo::String& b) const;
  };
  std::map<kovo::String, uint32_t, NoCaseLess> visualCursor_;
  uint32_t nameCounter_ = 0;
  GameLevel* level_ = nullptr;
  RaceManager* raceManager_ = nullptr;
  Hooks defaultHooks_;
  Hooks* hooks_ = &defaultHooks_;
  std::unique_ptr<kovo::cars::CarSoundPlayer> soundPlayer_;
};

// The graphics options a drawn car of the race takes from the performance settings (null: the
// defaults) and the level (null: no reflection pass).
kovo::cars::CarVisualOptions RaceCarOptions(const struct PerformanceSettings* settings, const GameLevel* level);

// The AI tuning record of the current level's race track, its first level-design entry; null
// without a level design, race track or entry.
const kovo::cars::AiInputDef* FirstTrackAiDef();

// The AI tuning record of a level-design entry of the race track (an entry naming its input
// definition, or an input definition itself); null for anything else.
const kovo::cars::AiInputDef* AiDefOfEntry(orlet::DataEntity* entry);
// The AI tuning record in force at a chunk index: the active sequencer's entry for it, else the
// race track's first; null without either.
const kovo::cars::AiInputDef* TrackAiDefAt(int32_t chunkIndex);
// An opponent's attack AI, tuned by the record in force at the car's chunk; its kind is the AI
// level (1 makes a finished opponent fall back instead of speeding away).
kovo::cars::CarInputController* MakeAIController(const kovo::cars::CarEntity* car, int32_t aiLevel);
