// The running game's services to the gameplay state: the HUD, the current quest, the score,
// the sounds, the tracking, the track chunks and the garage.

#include "engine/core/clock.h"
#include "engine/ext/sound_mgr.h"
#include "game/app/game.h"
#include "game/app/game_hooks.h"
#include "game/app/local_store.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/garage.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/race/global_params.h"
#include "game/race/main_hud.h"
#include "game/race/quest_link.h"
#include "game/race/score_keeper.h"
#include "game/states/gs_gameplay.h"
#include "game/tracking/game_tracking_manager.h"
#include "promo/bridge_ads.h"

namespace kovo::states {

uint64_t RunningGameplayServices::NowMs() { return GetLogicTickMs(); }

// The HUD is looked up again on every call and may be absent. The request is then dropped
// silently, so a caller cannot tell whether it had an effect.
void RunningGameplayServices::HudSetVisible(bool visible) {
  if (MainHud* hud = MainHud::Get()) hud->SetVisible(visible);
}
void RunningGameplayServices::HudShowBoostIntro(bool withBoost) {
  if (MainHud* hud = MainHud::Get()) hud->Call("ShowBoostIntro", withBoost);
}
void RunningGameplayServices::HudStartQte() {
  if (MainHud* hud = MainHud::Get()) hud->StartQTE("start_qte");
}
void RunningGameplayServices::HudUpdateProgress(float progress) {
  if (MainHud* hud = MainHud::Get()) hud->Call("UpdateProgress", static_cast<double>(progress));
}
void RunningGameplayServices::HudStartFinishAnimation(const char* kind, const char* text) {
  if (MainHud* hud = MainHud::Get()) hud->StartFinishAnimation(kind, text);
}
void RunningGameplayServices::HudSetPreRaceCutScene(bool on) {
  if (MainHud* hud = MainHud::Get()) on ? hud->StartPreRaceCutScene() : hud->EndPreRaceCutScene();
}
// Unlike the neighbouring HUD methods, this one goes through the game's race services and not
// through the HUD itself, so it does not need a HUD to exist already. It does nothing if the game
// or its race services are absent.
void RunningGameplayServices::HudRenew() {
  Game* game = Game::Get();
  if (GameRaceServices* race = game != nullptr ? game->GetRaceServices() : nullptr) race->RenewHud();
}
void RunningGameplayServices::HudAdvance(uint32_t ms) {
  if (MainHud* hud = MainHud::Get()) hud->UpdateTimeCombo(ms);
}

bool RunningGameplayServices::HasQuest() { return QuestLink::CurrentQuest() != nullptr; }
void RunningGameplayServices::FailQuest() { QuestLink::FailCurrentQuest(); }
void RunningGameplayServices::CompleteQuest() { QuestLink::CompleteCurrentQuest(); }
void RunningGameplayServices::ClearCurrentQuest() {
  // resultSet_ has three values: -1 for no result set here, 0 for failed and 1 for succeeded. It
  // is reset before the link is looked up, so a result stored for the old quest is dropped even
  // when there is no link.
  resultSet_ = -1;
  if (QuestLink* link = QuestLink::Get()) link->ClearCurrentQuest();
}
// A result stored by SetQuestResult takes precedence over the link's own answer. After
// SetQuestResult(false) the field is 0 and this returns false even if the link reports a win.
// After ClearCurrentQuest it is -1, so the link decides, and a missing link counts as not won.
bool RunningGameplayServices::WasQuestSuccessful() {
  if (resultSet_ >= 0) return resultSet_ == 1;
  QuestLink* link = QuestLink::Get();
  return link != nullptr && link->WasQuestWon();
}
void RunningGameplayServices::SetQuestResult(bool succeeded) { resultSet_ = succeeded ? 1 : 0; }

void RunningGameplayServices::HudRender() {
  if (MainHud* hud = MainHud::Get()) hud->Render();
}

// An event without touch data is reported as not handled and does not reach the HUD.
bool RunningGameplayServices::HudHandleInput(const InputActionEvent& event) {
  MainHud* hud = MainHud::Get();
  return hud != nullptr && event.touches != nullptr && hud->HandleInput(event);
}

void RunningGameplayServices::HudStartOutroTrails() {
  if (MainHud* hud = MainHud::Get()) hud->OnStartOutroTrails();
}
void RunningGameplayServices::HudUpdateOutroTrails(float value) {
  if (MainHud* hud = MainHud::Get()) hud->UpdateOutroTrails(value);
}

bool RunningGameplayServices::IsGetAwayBossFight() {
  QuestLink* link = QuestLink::Get();
  return link != nullptr && link->GetCurrentQuest() != nullptr && link->IsGetAwayBossFight();
}
// True as soon as one objective of the current quest has the given type. No quest, or a quest
// without objectives, gives false.
bool RunningGameplayServices::HasObjectiveKind(int32_t kind) {
  const Quest* quest = QuestLink::CurrentQuest();
  if (quest == nullptr) return false;
  for (const QuestObjective& objective : quest->objectives) {
    if (objective.type == kind) return true;
  }
  return false;
}
void RunningGameplayServices::AwardJumpStunt() {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->OnNormalJump(1);
}
void RunningGameplayServices::AwardTakedownStunt() {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->OnTakedown();
}
// At most one reward is given, and the order of the tests decides which. A quest with both a jump
// and a destruction objective gets only the jump stunt. A high score quest gets
// kPerfectStartSeconds passed to AddTimeLimit, but only if it has neither of those objectives. Any
// other quest gets nothing.
void RunningGameplayServices::AwardPerfectStart() {
  QuestLink* link = QuestLink::Get();
  if (link == nullptr || link->GetCurrentQuest() == nullptr) return;
  if (link->HasJumpsObjective()) {
    AwardJumpStunt();
  } else if (link->HasDestructionObjective()) {
    AwardTakedownStunt();
  } else if (link->IsHighScoreQuest()) {
    link->AddTimeLimit(kPerfectStartSeconds);
  }
}

// The result 0 also stands for "no current quest", so it cannot be told apart from a quest whose
// tierLv is 0.
int32_t RunningGameplayServices::GetTierLevel() {
  const Quest* quest = QuestLink::CurrentQuest();
  return quest != nullptr ? static_cast<int32_t>(quest->tierLv) : 0;
}
kovo::cars::CarVisualDef* RunningGameplayServices::FindBossCarLook(const kovo::String& name) {
  const Quest* quest = QuestLink::CurrentQuest();
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  if (quest == nullptr || quest->bossCar.IsEmpty() || garage == nullptr) return nullptr;
  kovo::cars::CarDefEntity* definition = garage->FindCarDefByCarName(quest->bossCar, true);
  // The check for an empty list also protects the front() call below, which needs at least one
  // element. An unknown look name therefore falls back to the first look of the boss car, and null
  // is returned only when there is no quest, boss car, garage, definition or look at all.
  if (definition == nullptr || definition->GetVisualDefs().empty()) return nullptr;
  kovo::cars::CarVisualDef* named = definition->FindVisualDef(name);
  return named != nullptr ? named : definition->GetVisualDefs().front();
}
// True means that the caller can go on: a car is already chosen, the default has just been set, or
// there is no profile to set it in. False is returned only when a profile has no current car and
// no default car name is available.
bool RunningGameplayServices::EnsureCurrentCar() {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  if (profile == nullptr || !profile->GetInventory().GetCurrentCarName().empty()) return true;
  const GlobalParams* params = GlobalParams::GetInstance();
  if (params == nullptr || params->GetDefaultCar()[1].IsEmpty()) return false;
  // The car is set before both saves so that they are made with the new choice. The local store is
  // optional, while the profile's own save is requested in either case.
  profile->GetInventory().SetCurrentCar(params->GetDefaultCar()[1].ToStdString());
  if (LocalStore* store = LocalStore::GetInstance()) store->SaveProfile();
  profile->RequestSave();
  return true;
}
bool RunningGameplayServices::CurrentCarHasPerk(int32_t perk) {
  return OnlineGameConfig::CurrentCarHasPerk(perk);
}

bool RunningGameplayServices::IsWelcomeScreenShown() { return promo::IsWelcomeScreenShown(); }

// Without a profile the step counts as not done.
bool RunningGameplayServices::IsTutorialStepDone() {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  return profile != nullptr && profile->GetQuestProgress().IsCompleted(kovo::String(kFirstTutorialStep));
}

bool RunningGameplayServices::IsSoundGroupPlaying(const char* group) {
  SoundMgr* sounds = SoundMgr::GetInstance();
  return sounds != nullptr && sounds->IsGroupPlaying(kovo::String(group));
}
// Muting and unmuting are opposite fades of the same group, so each call with true needs a later
// one with false to bring the group back.
void RunningGameplayServices::SetSoundGroupMuted(const char* group, bool muted) {
  SoundMgr* sounds = SoundMgr::GetInstance();
  if (sounds == nullptr) return;
  if (muted) {
    sounds->FadeOutGroup(kovo::String(group), 0);
  } else {
    sounds->FadeInGroup(kovo::String(group), 0);
  }
}
// The returned id is the one StopSound takes. It is -1 when there is no sound manager.
int32_t RunningGameplayServices::PlaySound(const char* name) {
  SoundMgr* sounds = SoundMgr::GetInstance();
  return sounds != nullptr ? sounds->PlaySound(kovo::String(name), math::Vec3(), 0) : -1;
}
void RunningGameplayServices::StopSound(int32_t id) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->StopSound(id, 0);
}
void RunningGameplayServices::StopAllSounds(uint32_t fadeMs) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->StopAll(fadeMs);
}

void RunningGameplayServices::TrackMissionStart() {
  tracking::GameTrackingManager::GetInstance().SaveMissionSnapshot();
}

void RunningGameplayServices::TrackLoadingTime(int32_t id, bool start) {
  tracking::GameTrackingManager::GetInstance().TrackLoadingTime(id, start);
}

void RunningGameplayServices::ResetTrackChunks() {
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive()) sequencer->RespawnAll();
}

void RunningGameplayServices::ReleaseGarageCars() {
  if (cars::Garage* garage = cars::Garage::Get()) garage->ClearDisplay();
}

// The state is only created and handed to the caller, who has to put it to use. The last argument
// names the main menu as the state that follows the loading.
GameStatePtr RunningGameplayServices::CreateGarageLoadingState() {
  return Game::GetHooks().CreateLoadingState(GS_GamePlay::kGarageLibrary, GS_GamePlay::kGarageLevel,
                                             GS_GamePlay::kNextStateMainMenu);
}

}  // namespace kovo::states
