#pragma once

// The race side of the current level: its race manager, racer spawner, takedown slow motion,
// sequencer link, spawned-entity list and collision pair filter, bound to the level that is current
// when a race is enabled and rebuilt for the next level. It is what the level, the endless track,
// the cars and the controllers call into: it installs itself as the level's race link, the track's
// race manager link, the cars' race link and the controllers' race link while it lives, and the
// parts of the race built elsewhere reach in through RaceHooks.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/cars/car_input.h"
#include "game/cars/car_race_link.h"
#include "game/cars/level_collision_filter.h"
#include "game/level/game_level.h"
#include "game/level/level_records.h"
#include "game/level/race_links.h"
#include "game/race/entity_ref_list.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_manager.h"
#include "game/race/racer_spawner.h"
#include "game/race/set_piece_race_hooks.h"
#include "game/race/takedown_slow_motion.h"

// The race hooks the game installs, over a level: the camera director's respawn and reset calls,
// AI cars of the "CarVisual" class with attack AI controllers, the score keeper, the quest
// manager's step, state and end of the mission (through its QuestLink), the HUD's checkpoint
// bonus, the level's sounds and the cars' own stunt, landing and race-state operations.
class LevelRaceHooks : public SetPieceRaceHooks {
 public:
  void SetLevel(GameLevel* level) { level_ = level; }
  GameLevel* GetLevel() const { return level_; }
  void OnPlayerRespawnCamera() override;
  void ResetCarCamera() override;
  kovo::cars::CarEntity* CreateAICar(const kovo::String& definitionName, const kovo::String& visualName,
                                     const kovo::String& objectName) override;
  kovo::cars::CarInputController* CreateAIController(kovo::cars::CarEntity* car, int32_t aiLevel) override;
  // The car's spawn entity becomes spawnEntity, the previous one its second.
  void SetSpawnEntity(kovo::cars::CarEntity* car, GameEntity* spawnEntity) override;
  void OnAICarSpawned(kovo::cars::CarEntity* car) override;
  void SetCarLights(kovo::cars::CarEntity* car, bool on) override;
  // The game's score keeper's step and its high flyer.
  void UpdateScoreKeeper(uint32_t dtMs) override;
  void OnHighFlyer(kovo::cars::CarEntity* car) override;
  // The run's boosts chosen in the menus, taken off the game's score keeper (each one used from
  // the inventory; a boost the inventory has none of is not given).
  uint32_t ConsumeBoosts() override;
  // A boost as the car's boost flags: full nitro the sixth (it fills the nitro), invincibility the
  // first two, double bills the fourth, the combo extender the fifth.
  void ApplyBoost(kovo::cars::CarEntity* car, uint32_t boost) override;
  // The controllers' end of the mission reaches the quest manager, which also says whether it
  // ended.
  void CompleteMission() override;
  void FailMission() override;
  bool IsMissionEnded() override;
  // The quest manager's step of the run, the current quest's state and its stunt target.
  void UpdateMission(uint32_t dtMs) override;
  int32_t GetMissionState() override;
  bool WouldCompleteScoreObjective(uint32_t value) override;
  // The race HUD's "PickChekpoint" with the time bonus.
  void ShowCheckpointBonus(float seconds) override;
  // The level's GlobalSoundParams sound of the key (a boost pop-up's key or a sound group key),
  // played without a position; nothing for a key the record does not name.
  void PlaySoundKey(const char* key) override;

  // The car's own operations.
  int32_t GetHealth(kovo::cars::CarEntity* car) override;
  float GetSpeed(kovo::cars::CarEntity* car) override;
  bool HasJustLanded(kovo::cars::CarEntity* car) override;
  int32_t GetArmedStunt(kovo::cars::CarEntity* car) override;
  void SetArmedStunt(kovo::cars::CarEntity* car, int32_t kind) override;
  int32_t GetLaneSide(kovo::cars::CarEntity* car) override;
  // The drawn car's motion state (its stunt slot takes the factory's stunt), then its success
  // reaction.
  void StartStunt(kovo::cars::CarEntity* car, int32_t type) override;
  // The drawn car's swipe rating, written into its stunt record with the tilt it gives.
  int32_t GradeStuntTiming(kovo::cars::CarEntity* car, const kovo::math::Vec3& before,
                           const kovo::math::Vec3& after) override;
  // The stunt particle of the initiator that armed the stunt.
  void OnObjectiveStunt(kovo::cars::CarEntity* car) override;
  void SetRespawnBodyValue(kovo::cars::CarEntity* car, float value) override;
  void SetRaceState(kovo::cars::CarInputController* controller, int32_t state) override;

 private:
  GameLevel* level_ = nullptr;
};

// What the cars ask of the race: the tuning by key, the mission's state, the race's end, perks,
// the score keeper, the race HUD, sounds and voices, the traffic cars' traits, the racers'
// records, the respawn points and the shared random numbers, over the session's race manager,
// hooks and the game's services; the profile and inventory through the installed profile link
// (none: the link's neutral answers).
class SessionCarLink : public kovo::cars::CarRaceLink {
 public:
  // The upgrade level (the item's slot) of the player's owned car of that definition, -1 when not
  // owned or without a profile.
  int32_t GetOwnedCarItemCount(const kovo::cars::CarDefEntity* car, int32_t item) override;
  explicit SessionCarLink(class RaceSession& session) : session_(session) {}
  float GetParam(const char* key, float fallback) override;
  float GetCurve(const char* key, float x, float fallback) override;
  bool GetParamList(const char* key, std::vector<float>* values) override;
  bool IsMissionRunning() override;
  bool IsRaceEnding() override;
  bool IsRaceOver() override;
  float GetCarPerkValue(const kovo::cars::CarDefEntity* car, int32_t perk) override;
  bool CurrentCarHasPerk(int32_t perk) override;
  uint32_t Random() override;

  // The player's score events reach the score keeper, the pickups' "pickup event" and "pickup
  // state" as the car's own reports (the car has already acted on the pickup).
  void OnScoreEvent(kovo::cars::CarEntity* car, const char* event, int32_t value) override;
  kovo::cars::CarEntity* GetScoreKeeperCar() override;
  void CallHud(const char* function, float value) override;
  void CallHudFlag(const char* function, bool flag) override;
  // The player's speed limit onto the race HUD's speedometer, as the displayed speed
  // (ComputeDisplayedSpeed, in km/h): the number the HUD shows and raises its speed events by.
  void ShowSpeed(float kmh) override;
  float GetShownSpeed() const { return shownSpeed_; }

  int32_t PlaySound(const char* event, const kovo::math::Vec3& position) override;
  void StopSound(int32_t handle) override;
  bool IsSoundPlaying(int32_t handle) override;
  void FadeOutSound(int32_t handle, float seconds) override;
  int32_t PlayLoop(const char* event, const kovo::math::Vec3& position, float fadeInSeconds) override;
  int32_t PlayVoice(const char* line) override;
  float GetTimeScale() override;
  // The level camera manager's shake, the arguments in its order.
  void StartCameraShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB, int32_t ms) override;
  void StartMicroPause(float ratio, float delayMs, float durationMs) override;

  void AlertTrafficNear(const kovo::math::Vec3& position, int32_t mode) override;
  TrafficTraits GetTrafficTraits(const void* traffic) override;
  void SetTrafficDamaging(const void* traffic, bool held) override;

  // To the mission tracker (QuestLink::OnCarNotice).
  void OnCarNotice(kovo::cars::CarEntity* car, const char* notice) override;
  // To the running tutorials (RaceTutorialLink): the third state as the car's state notice, a lane
  // change request as a car event of its direction and span.
  void OnTutorialStateChanged(int32_t state) override;
  void OnLaneChangeRequest(int32_t direction, float span) override;
  // A boss fight runs while the race has a boss car that is not wrecked; the boss is that car.
  bool IsBossFightRunning() override;
  bool IsBoss(const void* racer) override;
  // The player's hit on the boss counts when the boss controller is out of its cooldown and the
  // hit tells on it (BossInputController::CanBeHit, then OnHitByPlayer).
  bool OnPlayerHitBoss() override;

  bool IsMissionEnded() override;
  // The profile's energy and cash and the inventory's items, through the installed profile link.
  void RecordPickup(int32_t kind) override;
  int32_t GetItemCount(int32_t item) override;
  void SetRaceItemStatistic(int32_t item, int32_t count) override;
  bool GetPlayerEnergy(int32_t* energy, int32_t* maximum) override;
  void SetPlayerEnergy(int32_t energy) override;
  void AddPlayerCash(int32_t amount) override;
  bool GetLicensePlate(std::string* text) override;
  RacerRecordView GetRacerRecord(const kovo::cars::CarEntity* car) override;
  void MarkRacerHit(const kovo::cars::CarEntity* car) override;
  // The player's car's events reach the game's police chase (PoliceChase::Get), when one lives.
  void TellPoliceChase(ChaseEvent event) override;
  // A new race: no racer is marked hit, no mission result.
  void Reset();

 private:
  class RaceSession& session_;
  RaceCarSoundPlayer sounds_;
  std::vector<const kovo::cars::CarEntity*> hitRacers_;
  float shownSpeed_ = 0.0f;
};

class RaceSession : public LevelRaceLink, public RaceManagerLink, public kovo::cars::ControllerRaceLink {
 public:
  // The AI level of the cars the track spawns (police).
  static constexpr int32_t kTrackCarAiLevel = 1;

  RaceSession();
  ~RaceSession() override;
  RaceSession(const RaceSession&) = delete;
  RaceSession& operator=(const RaceSession&) = delete;

  // The session made last while it lives (the race the HUD movie's natives act on), else null.
  static RaceSession* GetCurrent();
  RaceManager& GetRaceManager() { return *manager_; }
  RacerSpawner& GetSpawner() { return spawner_; }
  TakedownSlowMotion& GetTakedown() { return takedown_; }
  EntityRefList& GetEntityRefs() { return refs_; }
  SequencerLink& GetSequencerLink() { return sequencerLink_; }
  kovo::cars::LevelCollisionFilter& GetPairFilter() { return filter_; }
  GameLevel* GetLevel() const { return level_; }
  RaceHooks& GetRaceHooks() { return *hooks_; }

  // Collaborators, kept across levels (null: the defaults). Hooks of the LevelRaceHooks kind are
  // told the level.
  void SetRaceHooks(RaceHooks* hooks);
  void SetSpawnerHooks(RacerSpawner::Hooks* hooks) { spawner_.SetHooks(hooks); }
  void SetTakedownHooks(TakedownSlowMotion::Hooks* hooks) { takedown_.SetHooks(hooks); }
  // Null puts the game's own link (the live chunks' respawn points) back.
  void SetSequencerLink(RaceSequencerLink* link);
  RaceSequencerLink* GetSequencerOps() const { return sequencerOps_; }
  SessionCarLink& GetCarLink() { return carLink_; }
  // Starts the race manager's sequencer on the race track and makes it the sequencer the track's
  // entities and cars reach; false (nothing started) without a track or when it cannot start.
  // A race start does this with the race track of the level's design.
  bool StartTrack(RaceTrack* track);
  // Every live chunk's entities respawned (a restart of the race on the same chunks); nothing
  // before the track started.
  void RespawnTrack();
  // What the next race spawns (the missions and profile fill it).
  void SetSpawnRequest(const RaceSpawnRequest& request) { request_ = request; }
  const RaceSpawnRequest& GetSpawnRequest() const { return request_; }

  // --- The level's race steps ---
  void EnableSpawner() override;
  void SpawnRace() override;
  // The player's car of the next race prepared ahead (RacerSpawner::PreparePlayerCar on the
  // request SpawnRace will spawn); false when nothing was prepared.
  bool PreparePlayerCar();
  void ClearSpawner() override;
  void PurgeEntityRefs() override { refs_.Purge(); }
  void ResetScore() override;
  void ResetRaceManager() override { manager_->Reset(); }
  void UpdateRaceManager(uint32_t stepMs) override { manager_->Update(stepMs); }
  void UpdatePoliceChase(uint32_t stepMs) override { hooks_->UpdatePoliceChase(stepMs); }
  void UpdateTakedown(uint32_t stepMs) override { takedown_.Step(stepMs); }
  void UpdateHudCombo(uint32_t stepMs) override { hooks_->UpdateHudCombo(stepMs); }
  bool HandleInput(const InputActionEvent& event) override { return manager_->HandleInput(event); }
  void MoveTakedownListener(RacerEntity* oldCar, RacerEntity* newCar) override;
  void SetCarEngineActive(RacerEntity* car, bool active) override;
  void InstallPairFilter(kovo::physics::PhysicsWorld* world) override;
  void SetPairFilterCar(RacerEntity* car) override { filter_.SetPlayerCar(car); }
  bool GetPlayerCarValue(uint32_t* value) override;
  LevelGameplayView* GetGameplay() override;
  bool IsCar(GameEntity* entity) override;
  void OnCarCollision(GameEntity* car, GameEntity* other, const kovo::physics::PhysicsContactManifold& contact) override;
  // The profile's plate text, through the installed profile link.
  bool GetLicensePlate(std::string* text) override;

  // --- The track's calls ---
  GameEntity* AsRacer(GameEntity* entity) override;
  void OnCheckpoint(Checkpoint* checkpoint, GameEntity* racer) override;
  GameEntity* GetPlayerCar() override;
  bool IsLiveCar(const GameEntity* entity) override;
  RacerEntity* GetPlayerRacer() override;
  float GetSpeedIncrement() override { return speedIncrement_; }
  void SetSpeedIncrement(float increment) override { speedIncrement_ = increment; }
  bool IsCollectibleUsed(const kovo::String& templateName) override;
  void MarkCollectibleUsed(const kovo::String& templateName) override;
  RacerEntity* SpawnAIRacer(const char* carDef, const char* visualDef, const char* name, int32_t chunkIndex,
                            const kovo::math::Vec3& position, const kovo::math::Vec3& angles) override;
  bool AddEntityRef(GameEntity* entity, int32_t mode) override;
  void RemoveEntityRef(GameEntity* entity) override { refs_.Remove(entity); }
  void RemoveTrafficOfChunk(int32_t chunkIndex) override { refs_.RemoveTrafficOfChunk(chunkIndex); }
  void HideTraffic() override { refs_.HideTraffic(); }
  void AlertTrafficNear(const kovo::math::Vec3& position, int32_t mode) override { refs_.ApplyBlast(position, mode != 0); }
  void ShowCheckpointBonus(float seconds) override { hooks_->ShowCheckpointBonus(seconds); }
  const Json::Value* GetOnlineConfigRoot() override;
  // The player's car's top speed (km/h), 0 before a race.
  float GetSelectedCarTopSpeed() override;
  bool IsNitroLadderWaiting(RacerEntity* car) override;
  // The race HUD's flash, while the gameplay state runs.
  void FlashSpeedTrap(uint32_t durationMs) override;

  // --- The controllers' calls ---
  // The race keeps nothing of a retired opponent.
  void OnRacerRetired(kovo::cars::CarInputController* controller) override { (void)controller; }
  // A boss duel that ends in its quick-time event is won through the event: the level's script
  // ends the event and completes the mission once the event is won.
  void CompleteMission() override {
    if (!manager_->IsQteActive()) hooks_->CompleteMission();
  }
  void FailMission() override { hooks_->FailMission(); }
  bool StartQTE() override {
    manager_->StartQTE();
    return manager_->IsQteActive();
  }

 private:
  // Builds the per-level objects afresh for level (the previous level's are gone by now).
  void Bind(GameLevel* level);
  // The request completed by the quest being played (its boss and its car to try) and the
  // profile (the car the player has chosen), with the level's default car when neither names
  // one the level has.
  RaceSpawnRequest EffectiveRequest() const;
  void WireManager();
  // The race track of the current level's design, or null.
  RaceTrack* FindLevelTrack() const;
  void ReleaseActiveSequencer();

  std::unique_ptr<RaceManager> manager_;
  RacerSpawner spawner_;
  TakedownSlowMotion takedown_;
  SequencerLink sequencerLink_;
  EntityRefList refs_;
  kovo::cars::LevelCollisionFilter filter_;
  SessionCarLink carLink_{*this};
  RaceSpawnRequest request_;
  GameLevel* level_ = nullptr;
  LevelRaceHooks defaultHooks_;
  RaceHooks* hooks_ = &defaultHooks_;
  // The game's sequencer link, installed unless another is set.
  ChunkSequencerLink chunkTrack_;
  RaceSequencerLink* sequencerOps_ = &chunkTrack_;
  float speedIncrement_ = 0.0f;
};
