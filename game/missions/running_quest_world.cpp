/*
 * Forwards the quest code's questions and orders to the running game's singletons and current
 * objects: the state stack, race session, chase, score keeper, sequencer, HUD, sound and online
 * managers. Apart from a profile reference it keeps nothing between calls; each subsystem is
 * looked up again when needed, since levels and sessions come and go. Where a lookup can come back
 * null, a query answers with a fixed fallback and an order is dropped, so callers need not know
 * which parts of the game exist. Player car and chunk queries go through the small helpers below,
 * which do the session and sequencer lookups.
 */
#include "game/missions/running_quest_world.h"

#include <string_view>

#include "engine/core/log.h"
#include "engine/ext/sound_mgr.h"
#include "engine/stream/type_id.h"
#include "game/app/game.h"
#include "game/app/game_hooks.h"
#include "game/app/game_state.h"
#include "game/cars/car_entity.h"
#include "game/level/game_level.h"
#include "game/level/level_records.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/online/account_managers.h"
#include "game/online/achievements.h"
#include "game/online/game_online_manager.h"
#include "game/online/gifts.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/clan_manager.h"
#include "game/online/crm_event_queue.h"
#include "game/online/online_manager.h"
#include "game/ui/flash_menu.h"
#include "game/profile/player_profile.h"
#include "game/race/gameplay_state.h"
#include "game/race/main_hud.h"
#include "game/online/online_game_config.h"
#include "game/race/police_chase.h"
#include "game/race/quest_link.h"
#include "game/race/race_session.h"
#include "game/race/score_keeper.h"
#include "game/tracking/game_tracking_manager.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"

namespace {

constexpr const char* kGameplayStateName = "GS_GamePlay";
// In milliseconds, unlike the held sound fade below, which is in seconds. Both the pausing of the
// music group and the start of the debrief music use it, so the two fades overlap over the same
// half second.
constexpr uint32_t kDebriefFadeMs = 500;
constexpr int32_t kFinishEventKind = 8;
constexpr float kHeldSoundFadeSeconds = 0.2f;
constexpr int32_t kNoAmbiance = 23;


// Points into the current session, which owns the manager. Use the result at once and don't store
// it, because it goes with the session.
RaceManager* Race() {
  RaceSession* session = RaceSession::GetCurrent();
  return session != nullptr ? &session->GetRaceManager() : nullptr;
}

// Null both without a session and with a session that has no player car, so one check by the
// caller covers both cases.
kovo::cars::CarEntity* PlayerCar() {
  RaceManager* race = Race();
  return race != nullptr ? race->GetPlayerCar() : nullptr;
}

TrackChunkSequencer* Sequencer() { return TrackChunkSequencer::GetActive(); }

}  // namespace

bool RunningQuestWorld::IsGameplayOnTop() { return GameStateStack::Get().IsTop(kGameplayStateName); }

int32_t RunningQuestWorld::GetGameplaySubState() {
  const GameplayState* state = GameplayState::GetCurrent();
  return state != nullptr ? state->GetSubState() : -1;
}

// Without a current gameplay state the request is lost, not kept for the next one.
void RunningQuestWorld::SetGameplaySubState(int32_t subState) {
  if (GameplayState* state = GameplayState::GetCurrent()) state->SetSubState(subState);
}

// The hook builds the state, so a null result is possible and leaves the stack untouched. The
// level name must not be null, as the log line prints it with %s.
void RunningQuestWorld::PushLoadingState(const char* library, const char* level, int32_t nextState) {
  GameStatePtr loading = Game::GetHooks().CreateLoadingState(library, level, nextState);
  if (loading == nullptr) {
    kovo::log::Print("missions: no loading state for %s", level);
    return;
  }
  PushStateAndEnter(std::move(loading));
}

// Only raises a flag on the stack. The top state is still there when this returns, so code after
// the call must not assume that it has gone.
void RunningQuestWorld::RequestPopState() { GameStateStack::Get().popRequested = true; }

void RunningQuestWorld::PushPauseState() {
  // The work is handed over as a callback that captures nothing: the pause state and the top state
  // are both looked up when it runs, since the stack may have changed since the request.
  FlashMenu::RunAfterMenuWalk([] {
    GameStatePtr pause = Game::GetHooks().CreatePauseState();
    if (pause == nullptr) return;
    GameStateStack& stack = GameStateStack::Get();
    // The covered state exits while it is still on top, and the pause state enters only once it is
    // on the stack. Keep this order, so that code in Enter finds the pause state as the top one.
    if (GameState* top = stack.Top()) top->Exit();
    stack.Push(pause);
    pause->Enter();
  });
}

void RunningQuestWorld::PushCrmEvent(const char* event, const kovo::String& mission, int32_t success) {
  kovo::online::CrmEventQueue& queue = kovo::online::CrmEventQueue::Get();
  // A null event becomes an empty name, which matches none of the three cases below and is
  // ignored, as is any other unknown name.
  const std::string_view name(event != nullptr ? event : "");
  const std::string id = mission.ToStdString();
  if (name == "start_mission") {
    queue.StartMission(id);
  } else if (name == "abort_mission") {
    queue.AbortMission(id);
  } else if (name == "finish_mission") {
    // Only the finish event uses the success value, and only a positive one counts: 1 reports a
    // success, 0 and -1 report a failure.
    queue.FinishMission(id, success > 0);
  }
}

bool IsPlayerInClan() {
  const kovo::online::OnlineManager* online = kovo::online::OnlineManager::GetInstance();
  const kovo::online::ClanManager* clans = online != nullptr ? online->GetClanManager() : nullptr;
  return clans != nullptr && clans->GetCurrentClan() != nullptr;
}

bool RunningQuestWorld::IsInClan() { return IsPlayerInClan(); }

void RunningQuestWorld::SetGamePaused(bool paused) {
  if (Game* game = Game::Get()) game->SetGamePaused(paused ? 1 : 0);
}

void RunningQuestWorld::SetNormalTimeSpeed() {
  if (Game* game = Game::Get()) game->StartSlowMotion(1.0f, 0, -1);
}

void RunningQuestWorld::EndLevelRace() {
  // The sub-state changes first, so the level script's finish handler already sees 7. A missing
  // level, or a level design of another type, skips the handler but keeps the sub-state change.
  SetGameplaySubState(7);
  GameLevel* level = GameLevel::GetCurrent();
  if (RaceEventEntity* design = level != nullptr ? kovo::TypeCast<RaceEventEntity>(level->GetLevelDesign()) : nullptr) {
    design->OnFinish();
  }
}

void RunningQuestWorld::TrackMissionEntryCost(Quest* quest) {
  if (quest == nullptr) return;
  kovo::tracking::MissionFees fees;
  fees.missionId = quest->questId.c_str();
  fees.energy = quest->energyCost;
  fees.coins = quest->freemiumCost;
  fees.cash = quest->premiumCost;
  // Without a quest manager the chain can't be walked, so the level keeps the default of the fees
  // record and the fees are still reported.
  if (QuestManager* quests = QuestManager::GetInstance()) fees.missionLevel = MissionLevelOf(*quests, quest);
  kovo::tracking::GameTrackingManager::GetInstance().TrackMissionEntryCost(fees);
}

int32_t RunningQuestWorld::MissionLevelOf(QuestManager& quests, const Quest* quest) {
  const EntryPoint* chain = quest != nullptr ? quest->entryPoint : nullptr;
  if (chain == nullptr) return 1;
  // A chain without an initial quest passes an empty id as its start.
  const std::string first = chain->initialQuest != nullptr ? chain->initialQuest->questId.c_str() : "";
  // The tracking manager works out the level from the quest's id, the chain's first id and a
  // callback that maps a quest id to the one it unlocks. For a chain A, B, C the callback gives B
  // for A and C for B; an id that isn't found gives an empty string. The callback holds the quest
  // manager by reference, so it must not be kept beyond this call.
  return kovo::tracking::GameTrackingManager::GetMissionLevel(
      quest->questId.c_str(), first, [&quests](const std::string& id) {
        const Quest* link = quests.FindQuest(kovo::String(id.c_str()));
        return link != nullptr ? std::string(link->questUnlocked.c_str()) : std::string();
      });
}

void RunningQuestWorld::TrackRaceStart() { kovo::tracking::GameTrackingManager::GetInstance().SavePreRaceSnapshot(); }

void RunningQuestWorld::TrackLadderProgress() { kovo::tracking::GameTrackingManager::GetInstance().TrackProgression(); }

void RunningQuestWorld::PostLeaderboardScore(const std::string& name, float score, int32_t stars) {
  if (kovo::online::GameOnlineManager* online = kovo::online::GameOnlineManager::Find()) {
    online->PostLeaderboardScore(name, score, stars);
  }
}

bool RunningQuestWorld::HasFriendsLeaderboard(const std::string& name) {
  const socialframework::LeaderboardManager* boards = socialframework::LeaderboardManager::GetInstance();
  if (boards == nullptr) return false;
  // The boards are keyed by name, then by sort type. The board counts as present only when both
  // keys exist and the entry's leaderboard pointer is set; an entry with a null pointer counts as
  // absent.
  const auto named = boards->GetFriendsBoards().find(name);
  if (named == boards->GetFriendsBoards().end()) return false;
  const auto sorted = named->second.find(socialframework::Leaderboard::SORT_TYPE_DESC);
  return sorted != named->second.end() && sorted->second.leaderboard != nullptr;
}

void RunningQuestWorld::ApplyItemGift(const std::string& item) {
  kovo::online::AccountManagers* accounts = kovo::online::AccountManagers::Process();
  kovo::online::GiftGranter* granter = accounts != nullptr ? accounts->GetGiftGranter() : nullptr;
  // The item is not queued for later: the log line is the only trace of a reward dropped here.
  if (granter == nullptr) {
    kovo::log::Print("missions: no gift granter; the reward item %s is not granted", item.c_str());
    return;
  }
  kovo::tracking::RewardTrackingInfo reward;
  kovo::online::GiftContext context;
  // The context points to a record on this stack frame, so both are valid only during the
  // ApplyGift call.
  context.reward = &reward;
  granter->ApplyGift(kovo::online::Gift{"item", item}, context);
}

void RunningQuestWorld::UnlockAchievement(int32_t index) {
  if (kovo::online::GameAchievements* achievements = kovo::online::GameAchievements::Find()) {
    achievements->Unlock(index, true);
  }
}

bool RunningQuestWorld::IsChaseActive() {
  const PoliceChase* chase = PoliceChase::Get();
  return chase != nullptr && chase->IsActive();
}
// The fallback 0 can't be told from a real phase 0; ask IsChaseActive when the difference matters.
// The sub-phase below, read from the chase's pursuit value, has the same limit.
int32_t RunningQuestWorld::GetChasePhase() {
  const PoliceChase* chase = PoliceChase::Get();
  return chase != nullptr ? chase->GetPhase() : 0;
}
int32_t RunningQuestWorld::GetChaseSubPhase() {
  const PoliceChase* chase = PoliceChase::Get();
  return chase != nullptr ? chase->GetPursuit() : 0;
}
void RunningQuestWorld::StopChase() {
  if (PoliceChase* chase = PoliceChase::Get()) chase->Stop();
}

// The returned statistics are not a copy and not the caller's to free. Read them at once and fetch
// them again later.
const RaceStats* RunningQuestWorld::GetRunStats() {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? &keeper->GetRunStats() : nullptr;
}
int32_t RunningQuestWorld::GetAerialRunTotal() {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? keeper->GetAerialRunTotal() : 0;
}
int32_t RunningQuestWorld::GetDestructionRunTotal() {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? keeper->GetDestructionRunTotal() : 0;
}
uint32_t RunningQuestWorld::ComputeDistanceCoins() {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? keeper->ComputeDistanceCoins() : 0;
}
void RunningQuestWorld::AnnounceCombo() {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->AnnounceCombo(1);
}

bool RunningQuestWorld::HasPlayerCar() { return PlayerCar() != nullptr; }
bool RunningQuestWorld::IsPlayerCar(RacerEntity* car) {
  // The null test on the argument matters: without it, a null car would equal a missing player car
  // and the answer would be true.
  return car != nullptr && static_cast<RacerEntity*>(PlayerCar()) == car;
}
bool RunningQuestWorld::IsPlayerInGear() {
  const kovo::cars::CarEntity* car = PlayerCar();
  return car != nullptr && car->IsInGear();
}
int32_t RunningQuestWorld::GetPlayerMotionState() {
  const kovo::cars::CarEntity* car = PlayerCar();
  return car != nullptr ? car->GetMotionState() : 0;
}
float RunningQuestWorld::GetSpeed(RacerEntity* car) { return car != nullptr ? car->GetSpeed() : 0.0f; }
bool RunningQuestWorld::HasDoubleBills() {
  const kovo::cars::CarEntity* car = PlayerCar();
  return car != nullptr && car->HasBoostFlagD();
}
bool RunningQuestWorld::HasPlayerHitSomething() {
  const kovo::cars::CarEntity* car = PlayerCar();
  // A missing car counts as having hit something, whereas the other yes-or-no car queries answer
  // false without one.
  return car == nullptr || car->IsWrecked();
}
void RunningQuestWorld::StopPlayerRacer() {
  RaceManager* race = Race();
  Racer* racer = race != nullptr ? race->GetPlayerRacer() : nullptr;
  // A racer can exist without a controller, so both are checked before the race state is set.
  if (racer != nullptr && racer->controller != nullptr) racer->controller->SetRaceState(1);
}
void RunningQuestWorld::ShutDownPlayerCarEffects() {
  kovo::cars::CarEntity* car = PlayerCar();
  if (car == nullptr) return;
  car->ReleaseHeldSound(kHeldSoundFadeSeconds);
  car->StopNitro();
  car->StopLoopSound();
  car->ResetSoundController();
  car->ResetSlide();
  car->SetAmbianceParticles(false, "None");
  car->PlayCarSound(kNoAmbiance);
  car->SetPassByEffects(false);
  car->StopEffectController();
  kovo::log::Print("missions: the player's car's run effects end");
}
void RunningQuestWorld::PlayVoice(const char* line, bool getawayQuest) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  const kovo::cars::CarEntity* car = PlayerCar();
  if (sound != nullptr) {
    // Without a player car the voice still plays, from a default-constructed position.
    sound->PlayVoice(kovo::String(line), getawayQuest, car != nullptr ? car->GetPosition() : kovo::math::Vec3(), 0);
  }
}

// Ask this before the two calls below: their fallback of 0 without a sequencer looks the same as a
// checkpoint at distance 0 or one worth 0 seconds.
bool RunningQuestWorld::HasCheckpoint() {
  const TrackChunkSequencer* sequencer = Sequencer();
  return sequencer != nullptr && sequencer->HasBalancing();
}
float RunningQuestWorld::GetNextCheckpointDistance() {
  const TrackChunkSequencer* sequencer = Sequencer();
  return sequencer != nullptr ? sequencer->GetNextCheckpointDistance() : 0.0f;
}
float RunningQuestWorld::PickCheckpoint() {
  TrackChunkSequencer* sequencer = Sequencer();
  return sequencer != nullptr ? sequencer->PickCheckpoint() : 0.0f;
}
// Both outputs are written only when the result is true, so on false the caller's variables keep
// their old values. Neither pointer may be null.
bool RunningQuestWorld::GetNewestChunk(float* length, int32_t* index) {
  const TrackChunkSequencer* sequencer = Sequencer();
  const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetNewestChunk() : nullptr;
  if (chunk == nullptr) return false;
  *length = chunk->GetLength();
  *index = chunk->GetChunkIndex();
  return true;
}
void RunningQuestWorld::RequestFinishEvent(float fromOffset, float toOffset) {
  if (TrackChunkSequencer* sequencer = Sequencer()) sequencer->ForceChunks(kFinishEventKind, 1, false, fromOffset, toOffset);
}

void RunningQuestWorld::HudCall(const char* function) {
  if (MainHud* hud = MainHud::Get()) hud->Call(function);
}
void RunningQuestWorld::HudMissionCall(const char* function) {
  MainHud* hud = MainHud::Get();
  if (hud == nullptr) return;
  // The name is compared as text, since comparing the char pointers would compare addresses. It
  // must not be null, and a name other than these three does nothing, while HudCall hands any name
  // to the HUD.
  if (std::string(function) == "onSuccessMission") {
    hud->OnSuccessMission();
  } else if (std::string(function) == "onFailedMission") {
    hud->OnFailedMission();
  } else if (std::string(function) == "onFinishEndless") {
    hud->OnFinishEndless();
  }
}
void RunningQuestWorld::HudEndTimeTournament(const TournamentContinueOffer& offer) {
  if (MainHud* hud = MainHud::Get()) {
    hud->OnEndTimeTournament(offer.storeItem.c_str(), offer.price, offer.timeIncrease, offer.continuesUsed,
                             offer.highestContinueCount);
  }
}
void RunningQuestWorld::HudAddCoins(int32_t coins) {
  if (MainHud* hud = MainHud::Get()) hud->AddCoins(coins);
}
void RunningQuestWorld::HudAddCash(int32_t cash) {
  if (MainHud* hud = MainHud::Get()) hud->AddCash(cash);
}

bool RunningQuestWorld::IsMusicYielded() {
  const Game* game = Game::Get();
  return game != nullptr && game->IsUserMusicPlaying();
}

void RunningQuestWorld::PlayDebriefMusic(bool won) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr) return;
  sound->PauseGroup(kovo::String("music"), kDebriefFadeMs);
  const char* segment = won ? "win" : "lose";
  const int32_t voice = sound->PlayEventFromSegment(kovo::String("m_debrief"), kovo::String(segment), kDebriefFadeMs);
  // Looping is set only on a voice with a valid emitter, as the event may not have started. The
  // emitter is looked up again afterwards, so the log reports the state after the loop call.
  if (sound->GetEmitter(voice).IsValid()) sound->SetSoundLoop(voice, true);
  const bool plays = sound->GetEmitter(voice).IsValid();
  kovo::log::Print("missions: debrief music from \"%s\" %s", segment, plays ? "plays" : "does not play");
}

// Reads through the profile reference given to the constructor, so the profile must outlive this
// object.
std::string RunningQuestWorld::GetSelectedCarName() { return profile_.GetInventory().GetCurrentCarName(); }

float RunningQuestWorld::GetCarPerk(int32_t perk, float fallback) {
  return OnlineGameConfig::GetCurrentCarPerkValue(perk, fallback);
}

bool RunningQuestWorld::IsTutorialRunning() {
  const TutorialManager* tutorials = TutorialManager::Get();
  return tutorials != nullptr && tutorials->IsTutorialRunning();
}

void RunningQuestWorld::OnTutorialQuestCompleted(Quest* quest) {
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnQuestCompleted(quest);
}

void RunningQuestWorld::OnTutorialQuestFailed(Quest* quest) {
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnQuestFailed(quest);
}
