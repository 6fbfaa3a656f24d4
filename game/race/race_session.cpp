#include "game/race/race_session.h"

#include <cstdlib>

#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_world.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/camera_director.h"
#include "game/level/camera_rig.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_params.h"

using kovo::cars::CarEntity;
using kovo::cars::CarInputController;

namespace {

// The race manager's camera calls, on the level's camera director.
CameraDirector* DirectorOf(GameLevel* level) {
  auto* rig = level != nullptr ? dynamic_cast<CameraRig*>(level->GetCameraRig()) : nullptr;
  return rig != nullptr ? &rig->GetDirector() : nullptr;
}

}  // namespace

// LevelRaceHooks

void LevelRaceHooks::OnPlayerRespawnCamera() {
  if (level_ != nullptr && level_->GetCameraManager() != nullptr) level_->GetCameraManager()->ClearControllers();
  if (CameraDirector* director = DirectorOf(level_)) {
    director->SetCarCameraModeValue(1);
    director->SetCarCameraMode(0, 0);
    director->SetSlotActive(2, false, 0);
  }
}

void LevelRaceHooks::ResetCarCamera() {
  if (CameraDirector* director = DirectorOf(level_)) director->ResetCarCamera();
}

CarEntity* LevelRaceHooks::CreateAICar(const kovo::String& definitionName, const kovo::String& visualName,
                                       const kovo::String& objectName) {
  RacerSpawner::Hooks cars;
  const kovo::cars::CarDefEntity* definition = cars.FindCarDefByEntityName(definitionName);
  if (definition == nullptr) definition = cars.FindCarDefByCarName(definitionName);
  if (definition == nullptr) return nullptr;
  CarEntity* car = cars.CreateCar(definition, objectName, visualName);
  if (car != nullptr) car->ApplyCarStats();
  return car;
}

CarInputController* LevelRaceHooks::CreateAIController(CarEntity* car, int32_t aiLevel) {
  (void)car, (void)aiLevel;
  return new CarInputController(nullptr, kovo::cars::AiInputParams{}, 0);
}

void LevelRaceHooks::OnAICarSpawned(CarEntity* car) {
  car->SetEnabled(true);
  car->SetUpdateEnabled(true);
  car->SetRenderEnabled(true);
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->SetEngineActive(true);
}

void LevelRaceHooks::SetCarLights(CarEntity* car, bool on) {
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->SetLightsEnabled(on);
}

// SessionCarLink

bool SessionCarLink::IsMissionRunning() {
  return session_.GetRaceHooks().GetMissionState() == RaceHooks::kMissionStarted;
}

bool SessionCarLink::IsRaceOver() { return session_.GetRaceManager().IsRaceFinished(); }

float SessionCarLink::GetCarPerkValue(const kovo::cars::CarDefEntity* car, int32_t perk) {
  (void)car;
  float value = 0.0f;
  CarEntity* player = session_.GetRaceManager().GetPlayerCar();
  return session_.GetRaceHooks().GetCarPerk(player, perk, &value) ? value : 0.0f;
}

uint32_t SessionCarLink::Random() { return static_cast<uint32_t>(std::rand()); }

// RaceSession

RaceSession::RaceSession() {
  manager_ = std::make_unique<RaceManager>();
  WireManager();
  spawner_.SetRaceManager(manager_.get());
  GameLevel::SetRaceLink(this);
  RaceManagerLink::Set(this);
  kovo::cars::ControllerRaceLink::Set(this);
  kovo::cars::CarRaceLink::Set(&carLink_);
}

RaceSession::~RaceSession() {
  spawner_.Clear();
  manager_.reset();
  if (GameLevel::GetRaceLink() == this) GameLevel::SetRaceLink(nullptr);
  if (RaceManagerLink::Get() == this) RaceManagerLink::Set(nullptr);
  if (kovo::cars::ControllerRaceLink::Get() == this) kovo::cars::ControllerRaceLink::Set(nullptr);
  if (kovo::cars::CarRaceLink::Get() == &carLink_) kovo::cars::CarRaceLink::Set(nullptr);
}

void RaceSession::WireManager() {
  defaultHooks_.SetLevel(level_);
  if (auto* levelHooks = dynamic_cast<LevelRaceHooks*>(hooks_)) levelHooks->SetLevel(level_);
  manager_->SetHooks(hooks_);
  manager_->SetTrack(sequencerOps_);
  manager_->SetEntityRefList(&refs_);
  manager_->SetLevel(level_);
  manager_->SetPauseSource(nullptr);
  takedown_.SetLevel(level_);
  takedown_.SetRaceHooks(hooks_);
  takedown_.SetPlayerControllerSource(
      [](void* user) -> CarInputController* {
        RacerSpawner& spawner = static_cast<RaceSession*>(user)->spawner_;
        return spawner.GetPlayerCar() != nullptr ? spawner.FindController(spawner.GetPlayerCar()) : nullptr;
      },
      this);
  spawner_.SetLevel(level_);
}

void RaceSession::SetRaceHooks(RaceHooks* hooks) {
  hooks_ = hooks != nullptr ? hooks : &defaultHooks_;
  WireManager();
}

void RaceSession::SetSequencerLink(RaceSequencerLink* link) {
  sequencerOps_ = link;
  manager_->SetTrack(link);
}

void RaceSession::Bind(GameLevel* level) {
  if (level == level_) return;
  // A new level: the previous level's racers went at its teardown; its race state goes now.
  spawner_.Clear();
  manager_ = std::make_unique<RaceManager>();
  level_ = level;
  spawner_.SetRaceManager(manager_.get());
  speedIncrement_ = 0.0f;
  WireManager();
}

void RaceSession::EnableSpawner() {
  Bind(GameLevel::GetCurrent());
  spawner_.Enable();
}

RaceSpawnRequest RaceSession::EffectiveRequest() const {
  RaceSpawnRequest request = request_;
  // Without a profile's choice the level's default car races.
  if (request.carTry.IsEmpty() && request.profileCar.IsEmpty() && GlobalParams::GetInstance() != nullptr) {
    request.profileCar = GlobalParams::GetInstance()->GetDefaultCar()[0];
  }
  return request;
}

void RaceSession::SpawnRace() {
  spawner_.SpawnRace(EffectiveRequest());
  if (CarEntity* car = spawner_.GetPlayerCar()) {
    car->AddWreckListener(&takedown_);
  }
}

void RaceSession::ClearSpawner() {
  // The game's chase lets go of the level's decorations and cars before they go.
  manager_->ReleaseChaseWorld();
  if (CarEntity* car = spawner_.GetPlayerCar()) car->RemoveWreckListener(&takedown_);
  spawner_.Clear();
  // The manager's own racers (the track's police cars) go with the race.
  std::vector<Racer*> racers;
  manager_->GetRacers(&racers);
  for (Racer* racer : racers) manager_->RemoveRacer(racer->car);
}

void RaceSession::MoveTakedownListener(RacerEntity* oldCar, RacerEntity* newCar) {
  if (oldCar != nullptr) oldCar->RemoveWreckListener(&takedown_);
  if (newCar != nullptr) newCar->AddWreckListener(&takedown_);
}

void RaceSession::SetCarEngineActive(RacerEntity* car, bool active) {
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->SetEngineActive(active);
}

void RaceSession::InstallPairFilter(kovo::physics::PhysicsWorld* world) {
  if (world != nullptr) world->SetContactListener(&filter_);
}

bool RaceSession::GetPlayerCarValue(uint32_t* value) {
  RacerSpawner::Hooks defaults;
  const RaceSpawnRequest request = EffectiveRequest();
  const kovo::cars::CarDefEntity* definition = !request.carTry.IsEmpty()
                                                   ? defaults.FindCarDefByCarName(request.carTry)
                                                   : defaults.FindCarDefByEntityName(request.profileCar);
  if (definition == nullptr) return false;
  *value = definition->life;
  return true;
}

LevelGameplayView* RaceSession::GetGameplay() { return GameplayState::GetCurrent(); }

bool RaceSession::IsCar(GameEntity* entity) { return dynamic_cast<CarEntity*>(entity) != nullptr; }

void RaceSession::OnCarCollision(GameEntity* car, GameEntity* other, const kovo::physics::PhysicsContactManifold&) {
  // The car's own reaction comes through the pair filter's contact events.
  hooks_->OnCarCollision(car, other);
}

GameEntity* RaceSession::AsRacer(GameEntity* entity) {
  return manager_->FindRacerByCar(entity) != nullptr ? entity : nullptr;
}

void RaceSession::OnCheckpoint(Checkpoint* checkpoint, GameEntity* racer) { (void)checkpoint, (void)racer; }

GameEntity* RaceSession::GetPlayerCar() { return manager_->GetPlayerCar(); }

bool RaceSession::IsLiveCar(const GameEntity* entity) {
  return entity != nullptr && (manager_->FindRacerByCar(entity) != nullptr || refs_.Contains(entity));
}

RacerEntity* RaceSession::GetPlayerRacer() { return manager_->GetPlayerCar(); }

bool RaceSession::IsCollectibleUsed(const kovo::String& templateName) {
  return manager_->IsCollectibleNameUsed(templateName);
}

void RaceSession::MarkCollectibleUsed(const kovo::String& templateName) { manager_->MarkCollectibleUsed(templateName); }

RacerEntity* RaceSession::SpawnAIRacer(const char* carDef, const char* visualDef, const char* name, int32_t chunkIndex,
                                       const kovo::math::Vec3& position, const kovo::math::Vec3& angles) {
  const kovo::math::Vec3 direction =
      kovo::math::Quaternion::Rotate(kovo::math::Quaternion::FromEuler(angles), kovo::math::Vec3::Forward);
  CarEntity* car = manager_->SpawnAIRacer(kovo::String(carDef), kovo::String(visualDef), kovo::String(name), nullptr,
                                          position, direction, kTrackCarAiLevel);
  if (car != nullptr) {
    car->GetTrackPosition().chunk = chunkIndex;
    car->GetTargetPosition().chunk = chunkIndex;
  }
  return car;
}

bool RaceSession::AddEntityRef(GameEntity* entity, int32_t mode) {
  refs_.Add(entity, mode);
  return true;
}
