/*
 * Ties a level's race to the rest of the game. RaceSession registers itself, and its car link, as
 * the receiver of calls from the level, the race manager and the cars; LevelRaceHooks and
 * SessionCarLink pass them on to singletons looked up at the time of the call, mostly with a
 * neutral answer where one is absent. The session owns the race manager and replaces it when
 * another level is bound, after which WireManager must hand the new one its hooks, track and
 * level. A race runs through EnableSpawner, SpawnRace and ClearSpawner, and the wreck listener on
 * the player's car has to come off before that car is destroyed.
 */
#include "game/race/race_session.h"
#include "game/race/race_tutorial_link.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <json/value.h>

#include "engine/core/log.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/sound_mgr.h"
#include "game/app/game.h"
#include "game/cars/ai_input_def.h"
#include "game/cars/boss_input.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_entity.h"
#include "game/cars/drive_modules.h"
#include "game/cars/car_visual_entity.h"
#include "game/level/camera_director.h"
#include "game/level/camera_rig.h"
#include "game/level/level_records.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_sound_params.h"
#include "game/race/game_scoring.h"
#include "game/race/global_params.h"
#include "game/race/main_hud.h"
#include "game/online/online_game_config.h"
#include "game/race/police_chase.h"
#include "game/race/quest_link.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_car_views.h"
#include "game/race/score_keeper.h"
#include "game/race/traffic_car.h"
#include "game/race/traffic_car_def.h"

using kovo::cars::CarEntity;
using kovo::cars::CarInputController;

namespace {

// The session made last; its destructor clears this only while it still points to that session.
RaceSession* g_currentSession = nullptr;

// The race manager's camera calls, on the level's camera director.
CameraDirector* DirectorOf(GameLevel* level) {
  // A level without a rig, or with a rig of another type, has no director; callers test for null.
  auto* rig = level != nullptr ? dynamic_cast<CameraRig*>(level->GetCameraRig()) : nullptr;
  return rig != nullptr ? &rig->GetDirector() : nullptr;
}

}  // namespace

// LevelRaceHooks

void LevelRaceHooks::OnPlayerRespawnCamera() {
  // The controllers are cleared even when the level has no director, since only the mode and slot
  // calls below depend on one.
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

// The definition name is tried as an entity name first and as a car name second, so an entity name
// wins where both would match. Null means no definition, no car or a failed set-up.
CarEntity* LevelRaceHooks::CreateAICar(const kovo::String& definitionName, const kovo::String& visualName,
                                       const kovo::String& objectName) {
  RacerSpawner::Hooks cars;
  const kovo::cars::CarDefEntity* definition = cars.FindCarDefByEntityName(definitionName);
  if (definition == nullptr) definition = cars.FindCarDefByCarName(definitionName);
  if (definition == nullptr) return nullptr;
  CarEntity* car = cars.CreateCar(definition, objectName, visualName);
  if (car == nullptr) return nullptr;
  if (!cars.SetUpCar(car, definition, visualName, false)) {
    // A car whose set-up failed is destroyed here because the caller gets only null and could not
    // do it.
    cars.DestroyCar(car);
    return nullptr;
  }
  car->ApplyCarStats();
  return car;
}

CarInputController* LevelRaceHooks::CreateAIController(CarEntity* car, int32_t aiLevel) {
  return MakeAIController(car, aiLevel);
}

// The car must not be null. A car that is not a CarVisualEntity is enabled, updated and drawn, but
// gets neither ghost mode nor a running engine.
void LevelRaceHooks::OnAICarSpawned(CarEntity* car) {
  car->SetEnabled(true);
  car->SetUpdateEnabled(true);
  car->SetRenderEnabled(true);
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) {
    // A police car drives through the traffic it chases the player through.
    visual->SetGhostMode(true);
    visual->SetEngineActive(true);
  }
}

void LevelRaceHooks::SetCarLights(CarEntity* car, bool on) {
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->SetLightsEnabled(on);
}

void LevelRaceHooks::UpdateScoreKeeper(uint32_t dtMs) {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->Update(dtMs);
}

// Asks the keeper for all four boosts on each call, so several can come back at once: nitro and
// double bills together give kBoostFullNitro | kBoostDoubleBills.
uint32_t LevelRaceHooks::ConsumeBoosts() {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  if (keeper == nullptr) return 0;
  uint32_t boosts = 0;
  if (keeper->ConsumeFullNitroBoost() != 0) boosts |= kBoostFullNitro;
  if (keeper->ConsumeInvincibilityBoost() != 0) boosts |= kBoostInvincibility;
  if (keeper->ConsumeDoubleBillsBoost() != 0) boosts |= kBoostDoubleBills;
  if (keeper->ConsumeComboExtenderBoost() != 0) boosts |= kBoostComboExtender;
  return boosts;
}

void LevelRaceHooks::ApplyBoost(CarEntity* car, uint32_t boost) {
  if (car == nullptr) return;
  // Expects one boost per call. The switch compares whole values, so a combined mask from
  // ConsumeBoosts has to be split up first.
  switch (boost) {
    case kBoostFullNitro: car->GiveBoostFlagF(); break;
    case kBoostInvincibility: car->GiveBoostFlagsAB(); break;
    case kBoostDoubleBills: car->GiveBoostFlagD(); break;
    case kBoostComboExtender: car->GiveBoostFlagE(); break;
    default: break;
  }
}
void LevelRaceHooks::CompleteMission() { QuestLink::CompleteCurrentQuest(); }
void LevelRaceHooks::FailMission() { QuestLink::FailCurrentQuest(); }
bool LevelRaceHooks::IsMissionEnded() { return QuestLink::QuestEnded(); }

void LevelRaceHooks::UpdateMission(uint32_t dtMs) {
  if (QuestLink* link = QuestLink::Get()) link->Update(dtMs);
}

// kNoMission stands for having no current quest; otherwise this is the quest's own state, which
// SessionCarLink::IsMissionRunning compares with kMissionStarted.
int32_t LevelRaceHooks::GetMissionState() {
  const Quest* quest = QuestLink::CurrentQuest();
  return quest != nullptr ? quest->state : kNoMission;
}

bool LevelRaceHooks::WouldCompleteScoreObjective(uint32_t value) {
  QuestLink* link = QuestLink::Get();
  return link != nullptr && link->GetCurrentQuest() != nullptr && link->IsStuntTargetReached(value);
}

void LevelRaceHooks::SetSpawnEntity(CarEntity* car, GameEntity* spawnEntity) {
  if (car != nullptr) car->SetSpawnEntity(spawnEntity);
}

void LevelRaceHooks::OnHighFlyer(CarEntity* car) {
  (void)car;
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->OnHighFlyer();
}

void LevelRaceHooks::ShowCheckpointBonus(float seconds) {
  // The function is found by this exact string, so its spelling must stay in step with the
  // movie's.
  if (MainHud* hud = MainHud::Get()) hud->Call("PickChekpoint", static_cast<double>(seconds));
}

// Turns a key into the event name the level's sound parameters hold for it: five boost keys are
// matched by hand, the others against the sound group table. An unknown key or an empty event name
// plays nothing.
void LevelRaceHooks::PlaySoundKey(const char* key) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (params == nullptr || sound == nullptr || key == nullptr) return;
  const GlobalSoundParams::BoostSounds& boosts = params->GetBoostSounds();
  const std::string_view wanted(key);
  const kovo::String* name = nullptr;
  if (wanted == "BoostNitroFillPopup") {
    name = &boosts.nitroFillPopup;
  } else if (wanted == "BoostInvinciblePopup") {
    name = &boosts.invinciblePopup;
  } else if (wanted == "Boostx2Popup") {
    name = &boosts.x2Popup;
  } else if (wanted == "BoostComboExtendPopup") {
    name = &boosts.comboExtendPopup;
  } else if (wanted == "BoostInvincibleActive") {
    name = &boosts.invincibleActive;
  } else {
    // Keys and groups are parallel arrays: the index of a matching key is the index of its group.
    for (size_t i = 0; i < GlobalSoundParams::kSoundGroupCount; ++i) {
      if (wanted == GlobalSoundParams::kSoundGroupKeys[i]) name = &params->GetSoundGroups()[i];
    }
  }
  if (name != nullptr && !name->IsEmpty()) sound->PlaySound(*name, kovo::math::Vec3(), 0);
}

int32_t LevelRaceHooks::GetHealth(CarEntity* car) { return car != nullptr ? car->GetLife() : 0; }

float LevelRaceHooks::GetSpeed(CarEntity* car) { return car != nullptr ? car->GetSpeed() : 0.0f; }

bool LevelRaceHooks::HasJustLanded(CarEntity* car) { return car != nullptr && car->HasJustLanded(); }

// Armed stunts exist only on visual cars; for a null or plain car the answer is 0 and
// SetArmedStunt does nothing.
int32_t LevelRaceHooks::GetArmedStunt(CarEntity* car) {
  auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car);
  return visual != nullptr ? visual->GetArmedStunt() : 0;
}

void LevelRaceHooks::SetArmedStunt(CarEntity* car, int32_t kind) {
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->SetArmedStunt(kind);
}

// Splits the lanes at 4: lane 3 gives 3, lane 4 gives 5. A null car also gives 5, as the lane is
// read only after the null test.
int32_t LevelRaceHooks::GetLaneSide(CarEntity* car) {
  return car != nullptr && car->GetTrackPosition().lane < 4 ? 3 : 5;
}

// A car that is not a CarVisualEntity only changes its motion state; the log line and the success
// reaction need the visual car.
void LevelRaceHooks::StartStunt(CarEntity* car, int32_t type) {
  auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car);
  if (visual == nullptr) {
    if (car != nullptr) car->SetMotionState(type);
    return;
  }
  // The state is set first because the log line below reads the stunt that results from it.
  visual->SetMotionState(type);
  kovo::log::Print("race: stunt %s started (%s)", kovo::cars::GetStuntTypeName(type),
                   visual->GetStunt() != nullptr ? "running" : "no stunt made");
  visual->OnStuntResult(true);
}

// Cars without a visual part get grade 0, as there is no rotation to blend.
int32_t LevelRaceHooks::GradeStuntTiming(CarEntity* car, const kovo::math::Vec3& before, const kovo::math::Vec3& after) {
  auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car);
  return visual != nullptr ? visual->BlendStuntRotation(before, after) : 0;
}

void LevelRaceHooks::OnObjectiveStunt(CarEntity* car) {
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->PlayStuntParticle();
}

void LevelRaceHooks::SetRespawnBodyValue(CarEntity* car, float value) {
  if (car != nullptr) car->SetRespawnBodyValue(value);
}

void LevelRaceHooks::SetRaceState(CarInputController* controller, int32_t state) {
  if (controller != nullptr) controller->SetRaceState(state);
}

// The level is set before the hooks are handed out; with a null level their camera calls do
// nothing.
std::unique_ptr<RaceHooks> MakeLevelRaceHooks(GameLevel* level) {
  auto hooks = std::make_unique<LevelRaceHooks>();
  hooks->SetLevel(level);
  return hooks;
}

// SessionCarLink

float SessionCarLink::GetParam(const char* key, float fallback) {
  // The lookup's output is used only when it reports success, so the caller's fallback comes back
  // for a missing key as well as for missing parameters.
  const GlobalParams* params = GlobalParams::GetInstance();
  float value = fallback;
  return params != nullptr && params->FindValue(key, &value) ? value : fallback;
}

float SessionCarLink::GetCurve(const char* key, float x, float fallback) {
  const GlobalParams* params = GlobalParams::GetInstance();
  float value = fallback;
  return params != nullptr && params->EvaluateCurve(key, x, &value) ? value : fallback;
}

bool SessionCarLink::GetParamList(const char* key, std::vector<float>* values) {
  const GlobalParams* params = GlobalParams::GetInstance();
  return params != nullptr && params->FindList(key, values);
}

bool SessionCarLink::IsMissionRunning() {
  // Asked through the session's hooks rather than the quest link, so hooks installed with
  // SetRaceHooks decide this.
  return session_.GetRaceHooks().GetMissionState() == RaceHooks::kMissionStarted;
}

// Sub-states 3 and 4 count as ending for any quest, 6 only for a high-score quest. An ordinary win
// outro, or any other sub-state such as 5, gives false.
bool SessionCarLink::IsRaceEnding() {
  // The gameplay state's race sub-states of the lose fade and outro, and of the win outro.
  constexpr int32_t kLoseFade = 3;
  constexpr int32_t kLoseOutro = 4;
  constexpr int32_t kWinOutro = 6;
  const GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return false;
  const int32_t subState = gameplay->GetSubState();
  QuestLink* quests = QuestLink::Get();
  return subState == kLoseFade || subState == kLoseOutro ||
         (subState == kWinOutro && quests != nullptr && quests->IsHighScoreQuest());
}

bool SessionCarLink::IsRaceOver() { return session_.GetRaceManager().IsRaceFinished(); }

// Answers for the player's car in the race manager whichever definition is passed; 0 when the
// hooks report no value for the perk.
float SessionCarLink::GetCarPerkValue(const kovo::cars::CarDefEntity* car, int32_t perk) {
  (void)car;
  float value = 0.0f;
  CarEntity* player = session_.GetRaceManager().GetPlayerCar();
  return session_.GetRaceHooks().GetCarPerk(player, perk, &value) ? value : 0.0f;
}

bool SessionCarLink::CurrentCarHasPerk(int32_t perk) { return OnlineGameConfig::CurrentCarHasPerk(perk); }

// Draws from the C library's shared generator, so values lie between 0 and RAND_MAX and other
// users of std::rand affect the sequence.
uint32_t SessionCarLink::Random() { return static_cast<uint32_t>(std::rand()); }

// Events are told apart by their exact text; a name without a branch here is dropped silently, so
// sender and receiver must change together.
void SessionCarLink::OnScoreEvent(CarEntity* car, const char* event, int32_t value) {
  (void)car;
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  if (keeper == nullptr || event == nullptr) return;
  const std::string_view name(event);
  if (name == "near miss") {
    keeper->OnNearMiss(value);
  } else if (name == "takedown") {
    keeper->OnTakedown();
  } else if (name == "combo") {
    keeper->AnnounceCombo(value);
  } else if (name == "drafting") {
    // The test keeps a negative value away from the unsigned cast, where -5 would become
    // 4294967291 coins.
    if (value > 0) keeper->AddCoins(static_cast<uint32_t>(value), ScoreKeeper::kDraftingCoins);
  } else if (name == "pickup event") {
    keeper->OnPickupEvent(value);
  } else if (name == "pickup state") {
    keeper->OnPickupState(value);
  }
}

// The keeper knows its player only through a view interface; a view that is not a RaceCarView has
// no car to return.
CarEntity* SessionCarLink::GetScoreKeeperCar() {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  auto* view = keeper != nullptr ? dynamic_cast<RaceCarView*>(keeper->GetPlayer()) : nullptr;
  return view != nullptr ? view->GetCar() : nullptr;
}

void SessionCarLink::CallHud(const char* function, float value) {
  if (MainHud* hud = MainHud::Get()) hud->Call(function, static_cast<double>(value));
}

void SessionCarLink::CallHudFlag(const char* function, bool flag) {
  if (MainHud* hud = MainHud::Get()) hud->Call(function, flag);
}

int32_t SessionCarLink::PlaySound(const char* event, const kovo::math::Vec3& position) {
  // The last argument is the fade-in in milliseconds, as PlayLoop uses it; 0 means none.
  return sounds_.Play(event, position, 0);
}

void SessionCarLink::StopSound(int32_t handle) { sounds_.Stop(handle, 0.0f); }

bool SessionCarLink::IsSoundPlaying(int32_t handle) { return sounds_.IsPlaying(handle); }

void SessionCarLink::FadeOutSound(int32_t handle, float seconds) { sounds_.Stop(handle, seconds); }

// Starts the sound with a fade-in and then marks it as looping. The handle is returned even when
// it is not positive, so callers must test it before they rely on it.
int32_t SessionCarLink::PlayLoop(const char* event, const kovo::math::Vec3& position, float fadeInSeconds) {
  const uint32_t fadeMs = SecondsToWholeMs(fadeInSeconds);
  // The clamp comes before the cast because a larger unsigned value would not fit the signed
  // parameter.
  const int32_t handle = sounds_.Play(event, position, static_cast<int32_t>(std::min<uint32_t>(fadeMs, INT32_MAX)));
  // 0 is the id of a disabled sound manager's sounds.
  if (handle > 0) sounds_.SetLooping(handle);
  return handle;
}

// Returns -1 without a sound manager or a line. The voice plays at the player's car, or at a
// default position while there is none.
int32_t SessionCarLink::PlayVoice(const char* line) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr || line == nullptr) return -1;
  CarEntity* player = session_.GetRaceManager().GetPlayerCar();
  const kovo::math::Vec3 position = player != nullptr ? player->GetPosition() : kovo::math::Vec3();
  return sound->PlayVoice(kovo::String(line), QuestLink::IsGetawayQuest(), position, 0);
}

float SessionCarLink::GetTimeScale() {
  Game* game = Game::Get();
  // 1 is normal speed, so callers can multiply by this even before the game exists.
  return game != nullptr ? game->GetTimeFactor() : 1.0f;
}

void SessionCarLink::StartCameraShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB,
                                      int32_t ms) {
  GameLevel* level = session_.GetLevel();
  if (kovo::CameraManager* cameras = level != nullptr ? level->GetCameraManager() : nullptr) {
    cameras->StartShake(amplitudeA, frequencyA, amplitudeB, frequencyB, ms);
  }
}

void SessionCarLink::StartMicroPause(float ratio, float delayMs, float durationMs) {
  Game* game = Game::Get();
  if (game == nullptr) return;
  const auto whole = [](float ms) {
    // Written as a negated comparison so that NaN is turned into 0 together with negative values.
    if (!(ms > 0.0f)) return 0.0;
    // Limited before the integer casts, since converting a floating-point value outside the
    // target's range is undefined. For example, 16.7 becomes 16 and 1e12 becomes 2147483647.
    return std::fmin(static_cast<double>(ms), 2147483647.0);
  };
  game->StartSlowMotion(ratio, static_cast<uint32_t>(whole(delayMs)), static_cast<int32_t>(whole(durationMs)));
}

void SessionCarLink::AlertTrafficNear(const kovo::math::Vec3& position, int32_t mode) {
  // Any mode other than 0 passes true.
  session_.GetEntityRefs().ApplyBlast(position, mode != 0);
}

namespace {

// The pointer must have been a GameEntity* when it became void*: static_cast restores only that
// type. The dynamic_cast then gives null for entities that are not traffic cars.
TrafficCar* AsTrafficCar(const void* traffic) {
  return dynamic_cast<TrafficCar*>(static_cast<GameEntity*>(const_cast<void*>(traffic)));
}

}  // namespace

// For null or an entity that is not a traffic car, the traits keep their defaults. The pointer
// comes under the same rule as in AsTrafficCar.
kovo::cars::CarRaceLink::TrafficTraits SessionCarLink::GetTrafficTraits(const void* traffic) {
  TrafficTraits traits;
  TrafficCar* car = traffic != nullptr ? AsTrafficCar(traffic) : nullptr;
  if (car == nullptr) return traits;
  traits.unbreakable = car->IsUnbreakable();
  traits.landable = car->IsLandable();
  // The definition holds a percentage and the car wants a fraction: 25 becomes 0.25. A car without
  // a definition does not slow at all.
  traits.rearSlow = car->GetDef() != nullptr ? car->GetDef()->GetRearSlowPercentage() / 100.0f : 0.0f;
  traits.alreadyHit = car->IsHit();
  traits.damaging = car->GetDamager().IsActive();
  if (const kovo::physics::Bounds* bounds = car->GetShapeBounds()) {
    // The bounds need not be centred on the car, so the end farther from the origin counts: -2.1
    // and 2.4 give 2.4.
    traits.halfLength = std::max(std::fabs(bounds->min.y), std::fabs(bounds->max.y));
  }
  return traits;
}

void SessionCarLink::SetTrafficDamaging(const void* traffic, bool held) {
  if (TrafficCar* car = traffic != nullptr ? AsTrafficCar(traffic) : nullptr) car->GetDamager().SetDamaging(true, held);
}

// The displayed speed is kept even while there is no HUD to show it; Reset puts it back to 0.
void SessionCarLink::ShowSpeed(float kmh) {
  shownSpeed_ = ComputeDisplayedSpeed(kmh, true);
  if (MainHud* hud = MainHud::Get()) hud->ShowSpeed(shownSpeed_);
}

void SessionCarLink::TellPoliceChase(ChaseEvent event) {
  PoliceChase* chase = PoliceChase::Get();
  if (chase == nullptr) return;
  // There is no default case: a value added to ChaseEvent is ignored until it gets a case here.
  switch (event) {
    case ChaseEvent::kNitroStart: chase->OnNitroStart(); break;
    case ChaseEvent::kNitroEnd: chase->OnNitroEnd(); break;
    case ChaseEvent::kWrecked: chase->OnPlayerWrecked(); break;
    case ChaseEvent::kStuntEnded: chase->OnPlayerStunt(); break;
    case ChaseEvent::kCrash: chase->OnPlayerCrash(); break;
    case ChaseEvent::kTeleported: chase->OnPlayerTeleported(); break;
  }
}

void SessionCarLink::OnCarNotice(CarEntity* car, const char* notice) {
  // The null test matters while there is no player car: without it a null car would equal the null
  // player and count as the player's.
  QuestLink::OnCarNotice(car != nullptr && car == session_.GetRaceManager().GetPlayerCar(), notice);
}

void SessionCarLink::OnTutorialStateChanged(int32_t state) {
  if (RaceTutorialLink* tutorials = RaceTutorialLink::Get()) tutorials->OnCarStateChanged(state);
}

void SessionCarLink::OnLaneChangeRequest(int32_t direction, float span) {
  if (RaceTutorialLink* tutorials = RaceTutorialLink::Get()) tutorials->OnCarEvent(direction, span);
}

// A wrecked boss ends the fight, although the race manager may still return its car.
bool SessionCarLink::IsBossFightRunning() {
  const CarEntity* boss = session_.GetRaceManager().GetBossCar();
  return boss != nullptr && !boss->IsWrecked();
}

bool SessionCarLink::IsBoss(const void* racer) {
  const CarEntity* boss = session_.GetRaceManager().GetBossCar();
  // The boss is cast to RacerEntity before the comparison because a base class part can have
  // another address than the whole object. The pointer passed in must therefore have started as a
  // RacerEntity*.
  return racer != nullptr && IsBossFightRunning() && static_cast<const RacerEntity*>(boss) == racer;
}

// The boss is told of the hit only when it can be hit at that moment, and its own answer is the
// result.
bool SessionCarLink::OnPlayerHitBoss() {
  kovo::cars::BossInputController* boss = kovo::cars::BossInputController::GetInstance();
  return boss != nullptr && boss->CanBeHit() && boss->OnHitByPlayer();
}

void SessionCarLink::RecordPickup(int32_t kind) {
  if (RaceProfileLink* profile = RaceProfileLink::Get()) profile->RecordPickup(kind);
}

int32_t SessionCarLink::GetItemCount(int32_t item) {
  RaceProfileLink* profile = RaceProfileLink::Get();
  return profile != nullptr ? profile->GetItemCount(item) : 0;
}

void SessionCarLink::SetRaceItemStatistic(int32_t item, int32_t count) {
  if (RaceProfileLink* profile = RaceProfileLink::Get()) profile->SetRaceItemStatistic(item, count);
}

bool SessionCarLink::GetPlayerEnergy(int32_t* energy, int32_t* maximum) {
  RaceProfileLink* profile = RaceProfileLink::Get();
  return profile != nullptr && profile->GetPlayerEnergy(energy, maximum);
}

void SessionCarLink::SetPlayerEnergy(int32_t energy) {
  if (RaceProfileLink* profile = RaceProfileLink::Get()) profile->SetPlayerEnergy(energy);
}

void SessionCarLink::AddPlayerCash(int32_t amount) {
  if (RaceProfileLink* profile = RaceProfileLink::Get()) profile->AddPlayerCash(amount);
}

// Returns -1 without a profile or a definition, so callers can tell that case from a level of 0.
int32_t SessionCarLink::GetOwnedCarItemCount(const kovo::cars::CarDefEntity* car, int32_t item) {
  RaceProfileLink* profile = RaceProfileLink::Get();
  if (profile == nullptr || car == nullptr) return -1;
  return profile->GetOwnedCarUpgradeLevel(car->GetName().ToStdString(), item);
}

bool SessionCarLink::GetLicensePlate(std::string* text) {
  RaceProfileLink* profile = RaceProfileLink::Get();
  return profile != nullptr && profile->GetLicensePlate(text);
}

// Hooks installed with SetRaceHooks may have their own idea of the end, so the quest link is asked
// as well and either one is enough.
bool SessionCarLink::IsMissionEnded() {
  return session_.GetRaceHooks().IsMissionEnded() || QuestLink::QuestEnded();
}

// The record is put together on demand: found comes from the race manager's racers, hit from
// hitRacers_, and state from the car itself, 3 when wrecked and 0 otherwise. Cars the manager
// doesn't know get the default view.
kovo::cars::CarRaceLink::RacerRecordView SessionCarLink::GetRacerRecord(const CarEntity* car) {
  RacerRecordView view;
  if (car == nullptr || session_.GetRaceManager().FindRacerByCar(car) == nullptr) return view;
  view.found = true;
  view.hit = std::find(hitRacers_.begin(), hitRacers_.end(), car) != hitRacers_.end();
  // A wrecked racer counts as taken down.
  view.state = car->IsWrecked() ? 3 : 0;
  return view;
}

// Each racer is listed at most once, and only if the race manager knows it. The list owns nothing;
// its pointers are merely compared.
void SessionCarLink::MarkRacerHit(const CarEntity* car) {
  if (car == nullptr || session_.GetRaceManager().FindRacerByCar(car) == nullptr) return;
  if (std::find(hitRacers_.begin(), hitRacers_.end(), car) == hitRacers_.end()) hitRacers_.push_back(car);
}

// SpawnRace calls this before it makes cars, so that a new car which happens to get an old one's
// address does not start out as hit.
void SessionCarLink::Reset() {
  hitRacers_.clear();
  shownSpeed_ = 0.0f;
}

// RaceSession

RaceSession* RaceSession::GetCurrent() { return g_currentSession; }

// The manager must exist before WireManager, which calls into it, and before the spawner gets its
// pointer. The links are set last, when calls through them find a session that is wired up.
RaceSession::RaceSession() {
  g_currentSession = this;
  manager_ = std::make_unique<RaceManager>();
  WireManager();
  spawner_.SetRaceManager(manager_.get());
  GameLevel::SetRaceLink(this);
  RaceManagerLink::Set(this);
  kovo::cars::ControllerRaceLink::Set(this);
  kovo::cars::CarRaceLink::Set(&carLink_);
}

// The wreck listener is removed while the player's car still exists, and the active sequencer is
// released before the manager that contains it is destroyed. Each link is cleared only if it still
// points to this session, so the links of one made later stay.
RaceSession::~RaceSession() {
  if (g_currentSession == this) g_currentSession = nullptr;
  if (CarEntity* car = spawner_.GetPlayerCar()) car->RemoveWreckListener(&takedown_);
  ClearRaceScorePlayer();
  spawner_.Clear();
  ReleaseActiveSequencer();
  manager_.reset();
  if (GameLevel::GetRaceLink() == this) GameLevel::SetRaceLink(nullptr);
  if (RaceManagerLink::Get() == this) RaceManagerLink::Set(nullptr);
  if (kovo::cars::ControllerRaceLink::Get() == this) kovo::cars::ControllerRaceLink::Set(nullptr);
  if (kovo::cars::CarRaceLink::Get() == &carLink_) kovo::cars::CarRaceLink::Set(nullptr);
}

// Hands the manager, the hooks, the takedown listener and the spawner their current partners. It
// has to run again whenever manager_, hooks_ or level_ changes, since each of them keeps what it
// was given here.
void RaceSession::WireManager() {
  defaultHooks_.SetLevel(level_);
  // Installed hooks that are LevelRaceHooks follow the level like the default ones; others get no
  // level from the session.
  if (auto* levelHooks = dynamic_cast<LevelRaceHooks*>(hooks_)) levelHooks->SetLevel(level_);
  manager_->SetHooks(hooks_);
  manager_->SetTrack(sequencerOps_);
  manager_->SetEntityRefList(&refs_);
  manager_->SetLevel(level_);
  manager_->SetPauseSource(nullptr);
  takedown_.SetLevel(level_);
  // The controller is looked up on each call instead of being stored, so a replaced player car or
  // controller is followed. With no captures the lambda converts to a plain function pointer, and
  // the session comes in through user.
  takedown_.SetPlayerControllerSource(
      [](void* user) -> CarInputController* {
        RacerSpawner& spawner = static_cast<RaceSession*>(user)->spawner_;
        return spawner.GetPlayerCar() != nullptr ? spawner.FindController(spawner.GetPlayerCar()) : nullptr;
      },
      this);
  spawner_.SetLevel(level_);
}

// Null brings the default hooks back. The session keeps only the pointer, so the caller's hooks
// must outlive their use here.
void RaceSession::SetRaceHooks(RaceHooks* hooks) {
  hooks_ = hooks != nullptr ? hooks : &defaultHooks_;
  WireManager();
}

// Null goes back to the session's own chunk track. Only the track changes, so the manager needs no
// full rewiring.
void RaceSession::SetSequencerLink(RaceSequencerLink* link) {
  sequencerOps_ = link != nullptr ? link : &chunkTrack_;
  manager_->SetTrack(sequencerOps_);
}

// Binding the same level again changes nothing, so a race in progress keeps its manager. For
// another level the spawner and the active sequencer let go first, as both refer to the old
// manager, and level_ is set before WireManager passes it round.
void RaceSession::Bind(GameLevel* level) {
  if (level == level_) return;
  // A new level: the previous level's racers went at its teardown; its race state goes now.
  spawner_.Clear();
  ReleaseActiveSequencer();
  manager_ = std::make_unique<RaceManager>();
  level_ = level;
  spawner_.SetRaceManager(manager_.get());
  speedIncrement_ = 0.0f;
  WireManager();
}

void RaceSession::EnableSpawner() {
  // The current level is bound first, so that the spawner is enabled with that level and its
  // manager.
  Bind(GameLevel::GetCurrent());
  spawner_.Enable();
}

// Works out which cars race, on a copy, so request_ stays as it was set. A lent car comes first,
// then a car named in the request, then the player's selected car and last the level's default.
// The order of the steps below is that order of preference.
RaceSpawnRequest RaceSession::EffectiveRequest() const {
  RaceSpawnRequest request = request_;
  // The quest being played names the boss of a boss fight and the car lent for its run.
  if (const Quest* quest = QuestLink::CurrentQuest()) {
    // The quest only fills gaps: a boss or lent car already named in the request stays.
    if (request.bossCar.IsEmpty()) request.bossCar = quest->bossCar;
    if (request.carTry.IsEmpty()) request.carTry = quest->carTry;
  }
  // With a lent car the player's own choice is not needed, so profileCar may be empty in the
  // result.
  if (!request.carTry.IsEmpty()) return request;
  // Otherwise the car the player has chosen races.
  RaceProfileLink* profile = RaceProfileLink::Get();
  if (request.profileCar.IsEmpty() && profile != nullptr) request.profileCar = kovo::String(profile->GetSelectedCarName().c_str());
  // A choice the level has no definition of (a save of other data) leaves the player a car: the
  // level's default one.
  if (!request.profileCar.IsEmpty() && spawner_.GetHooks().FindCarDefByEntityName(request.profileCar) == nullptr) {
    kovo::log::Print("RaceSession: no car definition %s; the level's default car races", request.profileCar.c_str());
    request.profileCar = kovo::String();
  }
  // Reached both when no car was chosen and when the choice was just dropped. Without global
  // parameters the name stays empty.
  if (request.profileCar.IsEmpty() && GlobalParams::GetInstance() != nullptr) {
    request.profileCar = GlobalParams::GetInstance()->GetDefaultCar()[0];
  }
  return request;
}

// The active sequencer is a global pointer into the manager, so it must be cleared before the
// manager is destroyed. One that belongs to another manager is left alone.
void RaceSession::ReleaseActiveSequencer() {
  if (manager_ != nullptr && TrackChunkSequencer::GetActive() == &manager_->GetChunkSequencer()) {
    TrackChunkSequencer::SetActive(nullptr);
  }
}

// Null unless the level's design is a RaceEventEntity whose race track is a RaceTrack; callers
// then go on without a track.
RaceTrack* RaceSession::FindLevelTrack() const {
  auto* design = level_ != nullptr ? kovo::TypeCast<RaceEventEntity>(level_->GetLevelDesign()) : nullptr;
  return design != nullptr ? dynamic_cast<RaceTrack*>(design->GetRaceTrack()) : nullptr;
}

bool RaceSession::StartTrack(RaceTrack* track) {
  if (track == nullptr) return false;
  TrackChunkSequencer& sequencer = manager_->GetChunkSequencer();
  // Made active before it starts, so GetActive already returns this sequencer during Start.
  TrackChunkSequencer::SetActive(&sequencer);
  if (!sequencer.Start(track)) {
    kovo::log::Print("RaceSession: the race track %s did not start", track->GetName().c_str());
    return false;
  }
  return true;
}

void RaceSession::RespawnTrack() {
  TrackChunkSequencer& sequencer = manager_->GetChunkSequencer();
  // A sequencer that is not the active one is left as it is.
  if (TrackChunkSequencer::GetActive() == &sequencer) sequencer.RespawnAll();
}

// Starts a race in a fixed order: the marks of the last race are cleared, the track configures the
// level, the racers are spawned, the chunk sequencer starts, and the takedown listener goes on the
// player's car.
void RaceSession::SpawnRace() {
  carLink_.Reset();
  RaceTrack* track = FindLevelTrack();
  if (track != nullptr) track->ConfigureLevel();
  // The track starts after the racers are spawned, before a nitro objective starts the nitro.
  bool trackStarted = false;
  // The callback captures local variables by reference, so the spawner must run it before
  // SpawnRace returns and must not keep it.
  spawner_.SpawnRace(EffectiveRequest(), [&] {
    trackStarted = true;
    if (track != nullptr) StartTrack(track);
  });
  // Covers a spawn that ended without running the callback. The flag keeps the track from being
  // started twice.
  if (!trackStarted && track != nullptr) StartTrack(track);
  // Only now can the player's car exist; ClearSpawner and the destructor take the listener off
  // again.
  if (CarEntity* car = spawner_.GetPlayerCar()) {
    car->AddWreckListener(&takedown_);
  }
}

// Uses the same rules as SpawnRace, so both name the same car as long as the quest, the request
// and the player's choice don't change in between.
bool RaceSession::PreparePlayerCar() { return spawner_.PreparePlayerCar(EffectiveRequest()) != nullptr; }

void RaceSession::ResetScore() {
  ResetRaceScore(spawner_.GetPlayerCar());
}

void RaceSession::ClearSpawner() {
  // The game's chase lets go of the level's decorations and cars before they go.
  manager_->ReleaseChaseWorld();
  // The listener and the score player are detached first, because Clear takes the car they refer
  // to.
  if (CarEntity* car = spawner_.GetPlayerCar()) car->RemoveWreckListener(&takedown_);
  ClearRaceScorePlayer();
  spawner_.Clear();
  // The manager's own racers (the track's police cars) go with the race.
  std::vector<Racer*> racers;
  // The racers are copied into a list first, so that removing them does not disturb the collection
  // being walked.
  manager_->GetRacers(&racers);
  for (Racer* racer : racers) manager_->RemoveRacer(racer->car);
}

// Moves the listener with the player's role, so that a wreck of the old car no longer reports
// here. Either car may be null.
void RaceSession::MoveTakedownListener(RacerEntity* oldCar, RacerEntity* newCar) {
  if (oldCar != nullptr) oldCar->RemoveWreckListener(&takedown_);
  if (newCar != nullptr) newCar->AddWreckListener(&takedown_);
}

void RaceSession::SetCarEngineActive(RacerEntity* car, bool active) {
  if (auto* visual = dynamic_cast<kovo::cars::CarVisualEntity*>(car)) visual->SetEngineActive(active);
}

void RaceSession::InstallPairFilter(kovo::physics::PhysicsWorld* world) {
  if (world == nullptr) return;
  // Traffic cars decide their own contacts with the cars and the world.
  filter_.SetHooks(&TrafficCarLink::CollisionHooks());
  // Installed after the hooks are set, so the filter has them from its first contact on.
  world->SetContactListener(&filter_);
}

// Resolves the car without spawning it. A lent car is known by its car name and a chosen one by
// its entity name, hence the two lookups. Without a definition the result is false and the output
// is untouched.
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

void RaceSession::FlashSpeedTrap(uint32_t durationMs) {
  MainHud* hud = MainHud::Get();
  // The flash needs a running gameplay state too, so a HUD that merely exists between races does
  // not flash.
  if (hud != nullptr && GameplayState::GetCurrent() != nullptr) hud->StartFlash(durationMs);
}

LevelGameplayView* RaceSession::GetGameplay() { return GameplayState::GetCurrent(); }

bool RaceSession::IsCar(GameEntity* entity) { return dynamic_cast<CarEntity*>(entity) != nullptr; }

void RaceSession::OnCarCollision(GameEntity* car, GameEntity* other, const kovo::physics::PhysicsContactManifold& contact) {
  // The contact response itself comes through the pair filter's contact events; this pass tells
  // the car's sensors and the body's effects, which need the pair's points.
  if (RacerEntity* racer = kovo::TypeCast<RacerEntity>(car)) {
    racer->OnSensorContact(other, contact.objectA, contact.objectB, &contact);
  }
}

// Works as a filter: the same pointer comes back if the race manager knows it as a racer,
// otherwise null.
GameEntity* RaceSession::AsRacer(GameEntity* entity) {
  return manager_->FindRacerByCar(entity) != nullptr ? entity : nullptr;
}

void RaceSession::OnCheckpoint(Checkpoint* checkpoint, GameEntity* racer) { (void)checkpoint, (void)racer; }

GameEntity* RaceSession::GetPlayerCar() { return manager_->GetPlayerCar(); }

// An entity counts as live when it is one of the manager's racers or is listed in the entity
// references, which AddEntityRef fills.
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
  // The caller gives Euler angles but the manager wants a direction, so the forward axis is
  // rotated by them; with no rotation the direction is Vec3::Forward itself.
  const kovo::math::Vec3 direction =
      kovo::math::Quaternion::Rotate(kovo::math::Quaternion::FromEuler(angles), kovo::math::Vec3::Forward);
  CarEntity* car = manager_->SpawnAIRacer(kovo::String(carDef), kovo::String(visualDef), kovo::String(name), nullptr,
                                          position, direction, kTrackCarAiLevel, chunkIndex);
  if (car != nullptr) {
    // Both positions get the chunk, so the car's current and target positions begin in the same
    // one.
    car->GetTrackPosition().chunk = chunkIndex;
    car->GetTargetPosition().chunk = chunkIndex;
  }
  return car;
}

// The result is true for every entity, as adding to the list reports no failure here.
bool RaceSession::AddEntityRef(GameEntity* entity, int32_t mode) {
  refs_.Add(entity, mode);
  return true;
}

bool RaceSession::GetLicensePlate(std::string* text) {
  RaceProfileLink* profile = RaceProfileLink::Get();
  return profile != nullptr && profile->GetLicensePlate(text);
}

const Json::Value* RaceSession::GetOnlineConfigRoot() {
  const Json::Value& root = OnlineGameConfig::GetRoot();
  // A JSON null root becomes a null pointer, so callers have a single test for a missing
  // configuration.
  return root.isNull() ? nullptr : &root;
}

// Read from the player's car in the race, so it is 0 until that car exists, even if a car has been
// selected.
float RaceSession::GetSelectedCarTopSpeed() {
  const CarEntity* player = manager_->GetPlayerCar();
  return player != nullptr ? player->GetMaxSpeed() : 0.0f;
}

// False for an entity that is not a CarEntity and for a car without a drive module, as the ladder
// belongs to that module.
bool RaceSession::IsNitroLadderWaiting(RacerEntity* car) {
  const auto* entity = kovo::TypeCast<CarEntity>(car);
  const kovo::cars::CarDriveModule* drive = entity != nullptr ? entity->GetDriveModule() : nullptr;
  return drive != nullptr && drive->GetNitroLadder().IsWaiting();
}
