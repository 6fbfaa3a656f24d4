/*
 * Spawns the player's car and an optional boss, pairs each with an input controller in an entry
 * list and hands the pairs to the race manager. SpawnRace drives this: it stores the request,
 * SpawnRacers makes the controllers and calls SpawnCar, and the track starts once the race manager
 * knows its cars. The hooks reach the garage, the database and the drawn cars. A controller
 * belongs to its entry once there is one, and until then to a process-wide pointer; Clear releases
 * both cars and controllers. PreparePlayerCar is meant to run before SpawnRace, which drops what
 * was prepared.
 */
#include "game/race/racer_spawner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/app/performance_settings.h"
#include "game/cars/ai_input_def.h"
#include "game/cars/boss_input.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/player_input.h"
#include "game/level/game_level.h"
#include "game/level/level_records.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/entity_ref_list.h"
#include "game/race/global_params.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_manager.h"
#include "libs/orlet/database.h"

using kovo::cars::CarDefEntity;
using kovo::cars::CarEntity;
using kovo::cars::CarInputController;

namespace {

// Each owns its controller only until an entry holds it, and is a plain alias from then on. They
// live outside the spawner, so Clear has to null them when it deletes the controllers.
CarInputController* g_playerController = nullptr;
CarInputController* g_bossController = nullptr;

bool SameNoCase(const kovo::String& a, const char* b) {
  // A null string matches nothing, so an unset area does not count as the daily run.
  return !a.IsNull() && b != nullptr && strcasecmp(a.c_str(), b) == 0;
}

// The drawn cars' background kind: the oldest background chunk of the track being raced.
int32_t OldestBackgroundKind() {
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  return sequencer != nullptr ? sequencer->GetOldestBackgroundKind() : kovo::cars::CarVisualEntity::kNoBackground;
}

// The drawn cars' effect and node names from the global parameters.
kovo::String GlobalParamName(const char* key) {
  kovo::String name;
  if (const GlobalParams* params = GlobalParams::GetInstance(); params != nullptr && key != nullptr) {
    params->GetParamString(kovo::String(key), name);
  }
  return name;
}

}  // namespace

const kovo::cars::AiInputDef* FirstTrackAiDef() {
  const GameLevel* level = GameLevel::GetCurrent();
  auto* design = level != nullptr ? kovo::TypeCast<RaceEventEntity>(level->GetLevelDesign()) : nullptr;
  auto* track = design != nullptr ? dynamic_cast<RaceTrack*>(design->GetRaceTrack()) : nullptr;
  if (track == nullptr || track->levelDesignAI.empty()) return nullptr;
  return AiDefOfEntry(track->levelDesignAI.front());
}

const kovo::cars::AiInputDef* AiDefOfEntry(orlet::DataEntity* entry) {
  // The track lists level-design entries, each naming its input definition; an input definition
  // listed directly serves as well.
  if (const auto* design = kovo::TypeCast<LevelDesignAI>(entry)) entry = design->GetInputDefRef();
  // A design entry that names no input definition arrives here as null, and the cast then gives
  // null back.
  return dynamic_cast<const kovo::cars::AiInputDef*>(entry);
}

const kovo::cars::AiInputDef* TrackAiDefAt(int32_t chunkIndex) {
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  // A negative index must not reach the cast below, where -1 would become chunk 4294967295. It
  // falls through to the track's first definition, as does a chunk whose entry yields none.
  if (sequencer != nullptr && chunkIndex >= 0) {
    if (const kovo::cars::AiInputDef* tuning = AiDefOfEntry(sequencer->GetAiInputDef(static_cast<uint32_t>(chunkIndex)))) {
      return tuning;
    }
  }
  return FirstTrackAiDef();
}

CarInputController* MakeAIController(const CarEntity* car, int32_t aiLevel) {
  // Without a car the tuning of chunk 0 is used. If no tuning is found, the controller is still
  // made, with a null definition and default parameters; the caller owns it.
  const int32_t chunk = car != nullptr ? car->GetTrackPosition().chunk : 0;
  const kovo::cars::AiInputDef* tuning = SequencerLink().FindAIParams(chunk);
  return new CarInputController(tuning, tuning != nullptr ? tuning->GetParams() : kovo::cars::AiInputParams{}, aiLevel);
}

// Hooks defaults

CarDefEntity* RacerSpawner::Hooks::FindCarDefByCarName(const kovo::String& carName) {
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  return garage != nullptr ? garage->FindCarDefByCarName(carName, true) : nullptr;
}

CarDefEntity* RacerSpawner::Hooks::FindCarDefByEntityName(const kovo::String& name) {
  if (kovo::cars::Garage* garage = kovo::cars::Garage::Get()) {
    // The garage has the first say; the database is searched only when the garage is absent or
    // returns nothing. There, an entity of that name that is not a car definition counts as not
    // found.
    if (CarDefEntity* found = garage->FindCarDefByEntityName(name, true)) return found;
  }
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr ? dynamic_cast<CarDefEntity*>(database->FindEntityByName(name)) : nullptr;
}

CarEntity* RacerSpawner::Hooks::CreateCar(const CarDefEntity* definition, const kovo::String& name,
                                          const kovo::String& paint) {
  orlet::Database* database = orlet::Database::GetInstance();
  const orlet::RecordClass* carClass =
      database != nullptr ? database->FindRecordClass(kovo::String("CarVisual")) : nullptr;
  // A missing database leaves carClass null, so the test ends before the database pointer is used.
  if (carClass == nullptr || database->GetEntityFactory() == nullptr) {
    kovo::log::Print("RacerSpawner: no \"CarVisual\" class, no car spawned");
    return nullptr;
  }
  orlet::DataEntity* entity = database->GetEntityFactory()->Create(carClass);
  auto* car = dynamic_cast<kovo::cars::CarVisualEntity*>(entity);
  // The definition and paint are tried out here so that an unusable pair fails before a car is
  // returned; SetUpCar builds the same pair again for the real set-up.
  const kovo::cars::CustomCarDef custom(definition, paint, kovo::cars::UpgradeFactors{});
  if (car == nullptr || !custom.IsUsable()) {
    kovo::log::Print("RacerSpawner: the \"CarVisual\" class gives no usable car for %s", name.c_str());
    // An entity of another class leaves car null but still has to be freed, so the deletion goes
    // through entity.
    delete entity;
    return nullptr;
  }
  car->SetName(name);
  return car;
}

bool RacerSpawner::Hooks::SetUpCar(CarEntity* car, const CarDefEntity* definition, const kovo::String& paint,
                                   bool asPlayer) {
  auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car);
  // A car that is not a drawn one has nothing to set up here and counts as a success.
  if (visual == nullptr) return true;
  const Game* game = Game::Get();
  visual->SetOptions(RaceCarOptions(game != nullptr ? &game->GetPerformanceSettings() : nullptr, GameLevel::GetCurrent()));
  visual->SetPlayer(asPlayer);
  const kovo::cars::CustomCarDef custom(definition, paint, kovo::cars::UpgradeFactors{});
  // On failure the car stays with the caller: SpawnCar destroys one it has just created but leaves
  // a reused garage car alone.
  if (!custom.IsUsable() || !visual->Setup(custom, false, FindChassisShape(definition))) {
    kovo::log::Print("RacerSpawner: car %s failed its race set-up", car->GetName().c_str());
    return false;
  }
  // The sound once the set-up knows the engine: a set made before it would be made again.
  if (asPlayer) visual->SetSoundEnabled(true);
  // Only the player's car senses near misses and drafting and carries the pulse.
  if (asPlayer) {
    visual->CreateSensors();
    visual->CreatePulseEffect();
  }
  visual->SetEngineActive(true);
  visual->SetEnabled(true);
  return true;
}

bool RacerSpawner::Hooks::SetUpGarageCar(CarEntity* car, const CarDefEntity* definition) {
  auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car);
  // A reused car keeps the paint it already shows, read before the set-up runs; ChoosePaint is not
  // asked on this path.
  const kovo::String paint =
      visual != nullptr && visual->GetVisualDef() != nullptr ? visual->GetVisualDef()->GetName() : kovo::String();
  if (!SetUpCar(car, definition, paint, true)) return false;
  if (visual != nullptr) visual->SetGhostMode(true);
  return true;
}

kovo::cars::CarVisualOptions RaceCarOptions(const PerformanceSettings* settings, const GameLevel* level) {
  kovo::cars::CarVisualOptions options;
  // Without settings the options keep their defaults, while the two reflection values below are
  // still taken from the level and its definition.
  if (settings != nullptr) {
    // Low-end devices draw the cars' second (lighter) models.
    options.highDetailCars = !settings->lowEnd;
    options.carEffects = settings->carEffects;
    options.shadowMaps = settings->shadowMaps;
    options.paraboloidReflection = settings->paraboloidReflection;
    // The HDR option also chooses the invincibility's slow motion.
    options.hdr = settings->hdr;
    options.nitroMaterial = settings->nitroMaterial;
  }
  options.reflectionPass = level != nullptr && level->AreReflectionsOn();
  const LevelDef* definition = LevelDef::GetCurrent();
  options.levelParaboloidReflection = definition != nullptr && definition->enableParaboloidReflection;
  return options;
}

void RacerSpawner::Hooks::DestroyCar(CarEntity* car) { EntityRefList::DestroyEntity(car); }

CarInputController* RacerSpawner::Hooks::CreatePlayerController() {
  orlet::Database* database = orlet::Database::GetInstance();
  const auto* definition = database != nullptr ? dynamic_cast<const kovo::cars::PlayerInputDef*>(
                                                     database->FindEntityByName(kovo::String("PlayerInputDef")))
                                               : nullptr;
  // With no such definition in the database, the player still gets a working controller built from
  // a default block.
  const kovo::cars::PlayerInputBlock block = definition != nullptr ? definition->GetBlock() : kovo::cars::PlayerInputBlock{};
  return new kovo::cars::PlayerInputController(definition, kovo::cars::AiInputParams{}, block);
}

CarInputController* RacerSpawner::Hooks::CreateBossController() {
  // The boss takes the track's first tuning and not that of its own chunk, because SpawnRacers
  // makes the controller before the boss's car exists.
  const kovo::cars::AiInputDef* tuning = FirstTrackAiDef();
  return new kovo::cars::BossInputController(tuning, tuning != nullptr ? tuning->GetParams() : kovo::cars::AiInputParams{});
}

void RacerSpawner::Hooks::StartNitroObjective(CarEntity* car) {
  // The nitro is added before it is started. The car must not be null; SpawnRace checks that
  // before the call.
  car->AddNitro(100.0f, true);
  car->StartNitro();
}

int32_t RacerSpawner::Hooks::Random() { return std::rand(); }

// RacerSpawner

bool RacerSpawner::NoCaseLess::operator()(const kovo::String& a, const kovo::String& b) const {
  // Null is compared as an empty string, since strcasecmp must not be given a null pointer; names
  // that differ only in case are equivalent.
  return strcasecmp(a.IsNull() ? "" : a.c_str(), b.IsNull() ? "" : b.c_str()) < 0;
}

RacerSpawner::RacerSpawner() {
  kovo::cars::CarVisualEntity::SetBackgroundSource(&OldestBackgroundKind);
  kovo::cars::CarEffects::SetNameSource(&GlobalParamName);
  // A sound player that is already installed is left in place, and soundPlayer_ then stays null,
  // which tells the destructor that there is nothing to uninstall.
  if (kovo::cars::CarSoundPlayer::Get() == nullptr) {
    soundPlayer_ = std::make_unique<RaceCarSoundPlayer>();
    kovo::cars::CarSoundPlayer::Set(soundPlayer_.get());
  }
}

RacerSpawner::~RacerSpawner() {
  // The cars go first, while the sound player is still installed. It is then uninstalled only if
  // it is still this spawner's own, before the member frees it.
  Clear();
  if (soundPlayer_ != nullptr && kovo::cars::CarSoundPlayer::Get() == soundPlayer_.get()) {
    kovo::cars::CarSoundPlayer::Set(nullptr);
  }
}

CarInputController* RacerSpawner::GetPlayerController() { return g_playerController; }
CarInputController* RacerSpawner::GetBossController() { return g_bossController; }

bool RacerSpawner::EntryOwnsController(const CarInputController* controller) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [controller](const SpawnEntry& entry) { return entry.controller == controller; });
}

void RacerSpawner::DropGlobalController(CarInputController** global) {
  // A controller held by an entry is deleted by Clear, so deleting it here too would free it
  // twice. The global is nulled in either case.
  if (*global != nullptr && !EntryOwnsController(*global)) delete *global;
  *global = nullptr;
}

void RacerSpawner::Clear() {
  const std::vector<SpawnEntry> entries = std::move(entries_);
  // A moved-from vector is valid but not guaranteed to be empty, hence the explicit clear. From
  // here on, a lookup made while the cars are being removed finds no entries.
  entries_.clear();
  std::vector<CarInputController*> deleted;
  // Every car leaves the race before any is destroyed (a reused car may stand in two entries).
  if (raceManager_ != nullptr) {
    for (const SpawnEntry& entry : entries) raceManager_->RemoveRacer(entry.car);
  }
  for (const SpawnEntry& entry : entries) {
    // A car taken over from the level is not the spawner's: it keeps the focus and is not
    // destroyed below.
    if (!entry.ownsCar) continue;
    // The level must not keep its focus on a car that goes.
    if (level_ != nullptr && level_->GetFocusedCarEntity() == entry.car) level_->SetFocusedCar(nullptr);
  }
  for (const SpawnEntry& entry : entries) {
    if (entry.ownsCar) hooks_->DestroyCar(entry.car);
    // Entries may share a controller, so the deleted ones are remembered and each is freed once.
    if (std::find(deleted.begin(), deleted.end(), entry.controller) == deleted.end()) {
      deleted.push_back(entry.controller);
      delete entry.controller;
    }
  }
  // The process-wide pointers must not outlive what they point to.
  for (CarInputController** global : {&g_playerController, &g_bossController}) {
    if (std::find(deleted.begin(), deleted.end(), *global) != deleted.end()) *global = nullptr;
  }
  // The paint turns and the car names start over, so the next spawned car is "%Racer0" again. With
  // enabled_ off, SpawnRace, SpawnCar and AddEntry refuse to work until it is set again.
  visualCursor_.clear();
  nameCounter_ = 0;
  enabled_ = false;
  playerCar_ = nullptr;
}

// On true the list takes over the controller, and the car too if ownsCar is set. On false the
// caller keeps both and must release what it made.
bool RacerSpawner::AddEntry(CarEntity* car, CarInputController* controller, bool isPlayer, bool ownsCar) {
  if (!enabled_ || car == nullptr || controller == nullptr) return false;
  SpawnEntry entry;
  entry.car = car;
  entry.controller = controller;
  entry.isPlayer = isPlayer;
  entry.ownsCar = ownsCar;
  entries_.push_back(entry);
  return true;
}

CarEntity* RacerSpawner::GetEntryCar(uint32_t index) const {
  return index < entries_.size() ? entries_[index].car : nullptr;
}

CarInputController* RacerSpawner::FindController(const GameEntity* car) const {
  for (const SpawnEntry& entry : entries_) {
    if (static_cast<const GameEntity*>(entry.car) == car) return entry.controller;
  }
  return nullptr;
}

GameEntity* RacerSpawner::GetPlayerGridSpot() const {
  for (const SpawnEntry& entry : entries_) {
    // The player is recognised by what the controller answers, not by the entry's isPlayer flag,
    // and the first match wins.
    if (entry.controller->IsPlayerControlled()) return entry.gridSpot;
  }
  return nullptr;
}

// Hands out a definition's paints in turn, with a cursor kept under the definition's name. A paint
// equal to avoid is passed over: with three paints, the cursor at 1 and paint 1 to avoid, index
// becomes 2 and the cursor wraps to 0. A definition's only paint is returned even if it is the one
// to avoid, and a definition without paints gives an empty name.
kovo::String RacerSpawner::NextVisual(const CarDefEntity* definition, const kovo::String& avoid) {
  if (definition == nullptr || definition->GetVisualDefs().empty()) return kovo::String();
  const std::vector<kovo::cars::CarVisualDef*>& visuals = definition->GetVisualDefs();
  const uint32_t count = static_cast<uint32_t>(visuals.size());
  uint32_t& cursor = visualCursor_[definition->GetName()];
  uint32_t index = cursor % count;
  cursor = (index + 1) % count;
  if (visuals[index]->GetName() == avoid && count >= 2) {
    index = cursor;
    cursor = (index + 1) % count;
  }
  return visuals[index]->GetName();
}

kovo::String RacerSpawner::ChoosePaint(const CarDefEntity* definition, CarInputController* controller) {
  kovo::String paint = request_.profilePaint;
  if (SameNoCase(request_.area, kDailyRunArea)) {
    const std::vector<kovo::cars::CarVisualDef*>& visuals = definition->GetVisualDefs();
    if (!visuals.empty()) {
      // Clearing the top bit turns a draw of -1 into 2147483647, which with four paints picks
      // index 3.
      const uint32_t draw = static_cast<uint32_t>(hooks_->Random()) & 0x7fffffffu;
      paint = visuals[draw % visuals.size()]->GetName();
    }
  }
  // For a car the player does not drive, the paint chosen so far is only the one to avoid; its own
  // comes from its definition's turn.
  if (!controller->IsPlayerControlled()) paint = NextVisual(definition, paint);
  return paint;
}

// The player takes over the level's focused car if there is one; otherwise a new car is created,
// set up and entered. A null result means that no entry was made, so the controller still belongs
// to the caller, and a car created on the way has been destroyed again. The definition's spans and
// the car's stats are applied on both paths.
CarEntity* RacerSpawner::SpawnCar(const CarDefEntity* definition, CarInputController* controller, bool asPlayer) {
  if (!enabled_ || controller == nullptr || definition == nullptr) return nullptr;
  CarEntity* car = nullptr;
  CarEntity* garageCar =
      asPlayer && level_ != nullptr ? dynamic_cast<CarEntity*>(level_->GetFocusedCarEntity()) : nullptr;
  if (garageCar != nullptr) {
    car = garageCar;
    if (!hooks_->SetUpGarageCar(car, definition)) return nullptr;
    car->SetEnabled(true);
    car->SetUpdateEnabled(true);
    car->SetRenderEnabled(true);
    if (!AddEntry(car, controller, true, false)) return nullptr;
  } else {
    char name[32];
    // The doubled percent sign prints one, giving "%Racer0", "%Racer1" and so on; even the largest
    // counter fits the buffer.
    std::snprintf(name, sizeof(name), "%%Racer%u", nameCounter_);
    const kovo::String paint = ChoosePaint(definition, controller);
    car = hooks_->CreateCar(definition, kovo::String(name), paint);
    if (car == nullptr) return nullptr;
    // Counted only once a car exists, so a failed creation does not use up a name.
    ++nameCounter_;
    if (!hooks_->SetUpCar(car, definition, paint, asPlayer)) {
      hooks_->DestroyCar(car);
      return nullptr;
    }
    // Entered after the set-up, so a car that failed it is never in the list that SpawnRacers
    // passes to the race manager.
    if (!AddEntry(car, controller, asPlayer, true)) {
      hooks_->DestroyCar(car);
      return nullptr;
    }
    if (!asPlayer) hooks_->AttachBossDecoration(car);
  }
  // The definition's lane-change spans: without them no swipe changes the car's lane.
  car->SetLaneChangeSpans(definition->laneChangeMeters, definition->driftingLaneChangeMeters,
                          definition->percentageDriftingSwipeMeters);
  car->ApplyCarStats();
  return car;
}

const CarDefEntity* RacerSpawner::PlayerDefinition(const RaceSpawnRequest& request) {
  // A carTry wins over the profile's car. The first is looked up by car name and the second by
  // entity name, so the two strings are not interchangeable.
  return !request.carTry.IsEmpty() ? hooks_->FindCarDefByCarName(request.carTry)
                                   : hooks_->FindCarDefByEntityName(request.profileCar);
}

const kovo::scene::Model* RacerSpawner::PreparePlayerCar(const RaceSpawnRequest& request) {
  const CarDefEntity* definition = PlayerDefinition(request);
  if (definition == nullptr) return nullptr;
  // The engine is the definition's whatever the paint, so a "Daily Run" gets its sounds too.
  kovo::cars::CarSoundSet::PrepareGenerators(definition->engineSound);
  // The daily run draws its paint at spawn time, so which model it will need is not known yet.
  if (SameNoCase(request.area, kDailyRunArea)) return nullptr;
  // The paint the player's car is spawned with (ChoosePaint: the profile's).
  const kovo::cars::CustomCarDef custom(definition, request.profilePaint, kovo::cars::UpgradeFactors{});
  if (!custom.IsUsable() || custom.GetVisualDef() == nullptr) return nullptr;
  const Game* game = Game::Get();
  // Built in the same way as in SetUpCar, so that the model prepared here suits the car drawn
  // later; a change to one call belongs in the other as well.
  const kovo::cars::CarVisualOptions options =
      RaceCarOptions(game != nullptr ? &game->GetPerformanceSettings() : nullptr, GameLevel::GetCurrent());
  return kovo::cars::CarVisualEntity::PrepareRaceModel(*custom.GetVisualDef(), options);
}

void RacerSpawner::SpawnRacers() {
  const CarDefEntity* playerDefinition = PlayerDefinition(request_);
  // A controller left from an earlier spawn is released before its pointer is overwritten, unless
  // an entry still holds it.
  DropGlobalController(&g_playerController);
  g_playerController = hooks_->CreatePlayerController();
  CarEntity* car = SpawnCar(playerDefinition, g_playerController, true);
  if (car != nullptr) {
    if (level_ != nullptr) level_->SetFocusedCar(car);
    car->SetPlayer(true);
    kovo::log::Debug("RacerSpawner: the player races the car %s", playerDefinition->GetName().c_str());
  } else {
    kovo::log::Print("RacerSpawner: no player car spawned (car \"%s\")",
                     playerDefinition != nullptr ? playerDefinition->GetName().c_str() : "none");
    // SpawnCar made no entry, so the controller is still unowned and this call deletes it.
    DropGlobalController(&g_playerController);
  }
  playerCar_ = car;
  // The boss does not depend on the player: it is spawned even if the player's car failed.
  if (!request_.bossCar.IsEmpty()) {
    DropGlobalController(&g_bossController);
    g_bossController = hooks_->CreateBossController();
    const CarDefEntity* bossDefinition = hooks_->FindCarDefByCarName(request_.bossCar);
    if (SpawnCar(bossDefinition, g_bossController, false) == nullptr) {
      kovo::log::Print("RacerSpawner: no boss car spawned (car \"%s\")", request_.bossCar.c_str());
      DropGlobalController(&g_bossController);
    }
  }
  if (raceManager_ != nullptr) {
    // Added in entry order, after both spawns, so a car that failed to spawn is not announced.
    for (const SpawnEntry& entry : entries_) raceManager_->AddRacer(entry.car, entry.controller);
  }
}

void RacerSpawner::SpawnRace(const RaceSpawnRequest& request, const std::function<void()>& startTrack) {
  // When disabled, nothing runs at all, startTrack included.
  if (!enabled_) return;
  // Stored before spawning because ChoosePaint and SpawnRacers read the member, not the argument.
  request_ = request;
  SpawnRacers();
  // Prepared models and generators are kept until the cars have been set up, and are dropped even
  // if a spawn failed.
  kovo::cars::CarVisualEntity::DropPreparedModels();
  kovo::cars::CarSoundSet::DropPreparedGenerators();
  if (raceManager_ != nullptr) {
    CarEntity* boss = nullptr;
    for (const SpawnEntry& entry : entries_) {
      // The last entry that is not the player's counts as the boss; with none, the race manager is
      // given null.
      if (!entry.isPlayer) boss = entry.car;
    }
    raceManager_->SetPlayerCar(playerCar_);
    raceManager_->SetBossCar(boss);
    raceManager_->ResetPoliceChase();
  }
  hooks_->OnRaceSpawned();
  // The track starts after the racers are registered and OnRaceSpawned has run; the nitro
  // objective follows last, so the car's nitro begins on a started track.
  if (startTrack) startTrack();
  if (request_.nitroObjective && playerCar_ != nullptr) hooks_->StartNitroObjective(playerCar_);
}
