// "QF.HUD"."HUDManager": the figures of the run being played as the race HUD and the result screen
// show them, and the HUD's actions on the race (nitro, repair, quick-time taps, retries, boosts).
// Every member reads the game's singletons; without a run, a racer or a mission each answers its
// neutral value.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/app/game_hooks.h"
#include "game/app/input_map.h"
#include "game/app/local_store.h"
#include "game/bindings/class_functions.h"
#include "game/bindings/record_objects.h"
#include "game/cars/car_entity.h"
#include "game/missions/mission_map.h"
#include "game/missions/quest_manager.h"
#include "game/profile/friend_tournaments.h"
#include "game/profile/player_profile.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_params.h"
#include "game/race/global_sound_params.h"
#include "game/race/main_hud_movie.h"
#include "game/online/online_game_config.h"
#include "game/race/police_chase.h"
#include "game/race/quest_link.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "game/race/score_keeper.h"
#include "game/ui/native_packages.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/player.h"
#include "libs/orlet/record_db.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::bindings {

namespace {

// The friends' results of the entry point's friend tournament of the current week, as the
// profile's tournaments hold them; false while they are not in (or without a profile).
bool GetFriendResults(const EntryPoint& entry, std::vector<FriendResult>* results) {
  // On a false return the caller's vector is left as it was; it is cleared only once the lookup
  // has succeeded, so old entries never mix with new ones.
  kovo::profile::PlayerProfile* profile = Profile();
  if (profile == nullptr) return false;
  std::vector<kovo::profile::FriendTournamentManager::ResultPair> pairs;
  if (!profile->GetFriendTournaments().GetCurrentFriendResults(entry.GetLeaderboardKey(), &pairs)) return false;
  results->clear();
  for (const auto& pair : pairs) {
    // A friend whose record is null still gets an entry, with a best score of 0, so it sorts to
    // the end in FindFriendToBeat and is never above a run.
    results->push_back({pair.credential, pair.record != nullptr ? pair.record->GetBestScore() : 0u});
  }
  return true;
}

// The tracking result code of a retry.
constexpr int32_t kRetryTrackingId = 111520;

// The position in this table is the boost's number everywhere below: the switches of
// HasBoostEquipped and SetBoostEnabled, the index given to IsBoostEnabled and the
// GetEquippedBoost<0..3> entries of the member table. Reordering the names means changing all of
// them together.
constexpr const char* kBoostNames[4] = {"fullNitro", "invincibility", "doubleBills", "comboExtender"};

// The boost's index, -1 for a name that is none of the four (letter case ignored).
int32_t BoostIndex(const String& name) {
  for (int32_t i = 0; i < 4; ++i) {
    if (name == String(kBoostNames[i])) return i;
  }
  return -1;
}

// Points into the score keeper's own statistics, so the readers fetch it anew at each call and do
// not hold on to it. Null when there is no keeper, which StatFloat turns into 0.
const RaceStats* Stats() {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? &keeper->GetRunStats() : nullptr;
}

// Statistics pass through a float here, so whole values above 16,777,216 may be rounded to the
// nearest one a float can hold.
float StatFloat(int32_t statistic) {
  const RaceStats* stats = Stats();
  return stats != nullptr ? static_cast<float>(stats->Get(statistic)) : 0.0f;
}

// A statistic read as an unsigned counter (the saturated whole part).
uint32_t StatUnsigned(int32_t statistic) { return SaturatedUnsigned(StatFloat(statistic)); }

// Perk 3 divides distances: 0 or a value that is not finite counts as 1 (as the missions read it).
float DistanceDivisor() {
  // The test on 0 keeps the divisions by this value finite. A perk of 2 makes a driven distance of
  // 1000 count as 500.
  const float perk = OnlineGameConfig::GetCurrentCarPerkValue(3, 1.0f);
  return perk != 0.0f && std::isfinite(perk) ? perk : 1.0f;
}

// Walks down the configuration one key at a time, starting from root; an empty path reads root
// itself. Only a pointer moves along, so no JSON subtree is copied on the way.
float ConfigFloat(const Json::Value& root, std::initializer_list<const char*> path) {
  const Json::Value* value = &root;
  for (const char* key : path) value = &Member(*value, key);
  return NumberOf(*value);
}

// Reads stuntsIncomes / key / coinsReward from the online configuration at each call, so changed
// values show up without any reset here.
float CoinsReward(const char* key) { return ConfigFloat(OnlineGameConfig::GetRoot(), {"stuntsIncomes", key, "coinsReward"}); }

// The run's real average speed (km/h); 0 before any time has passed.
float AverageSpeed() {
  QuestManager* quests = Quests();
  const float elapsed = quests != nullptr ? quests->GetElapsedTime() : 0.0f;
  // Written as a negated comparison so that a NaN time also ends here, not only 0 and negative
  // times.
  if (!(elapsed > 0.0f)) return 0.0f;
  // The distance is cut to a whole number first, then divided by the perk and the time; 3.6 turns
  // metres per second into km/h. With a perk of 1, a distance of 1500.7 in 60 seconds gives 1500 /
  // 60 * 3.6 = 90.
  return static_cast<float>(StatUnsigned(ScoreKeeper::kDistance)) / DistanceDivisor() / elapsed * 3.6f;
}

// The score is multiplier * (speed - offset) ^ exponent, but at least the configured minimum. With
// multiplier 10, offset 50, exponent 1 and minimum 300, a speed of 90 gives 10 * 40 = 400, while a
// speed of 60 gives 100 and is raised to 300.
float AverageSpeedFinalScore() {
  const float m = CoinsReward("averageSpeedMultiplier");
  const float e = CoinsReward("averageSpeedExponent");
  const float o = CoinsReward("averageSpeedOffset");
  const float s = CoinsReward("minimumSpeedScore");
  // The base is held at 0 or more because powf of a negative base with a fractional exponent is
  // NaN, and the comparison below would let a NaN through to the screen.
  const float score = m * powf(std::max(0.0f, AverageSpeed() - o), e);
  return score < s ? s : score;
}

// Adds the distance score to the stunt, ability and destruction totals, cuts the sum to a whole
// number, then applies perk 9 and cuts again. A distance score of 500 with 200.6, 100 and 50 makes
// 850.6, so 850; a perk of 1.5 turns that into 1275. The average speed score is not part of it.
uint32_t TotalScore() {
  // The raw distance is used here, without the perk 3 divisor that the displayed distance gets.
  const float d = CoinsReward("distanceMultiplier") * StatFloat(ScoreKeeper::kDistance);
  const uint32_t t = SaturatedUnsigned(StatFloat(ScoreKeeper::kDestructionScoreTotal) +
                                       (StatFloat(ScoreKeeper::kAbilityScoreTotal) +
                                        (d + StatFloat(ScoreKeeper::kStuntScoreTotal))));
  return SaturatedUnsigned(OnlineGameConfig::GetCurrentCarPerkValue(9, 1.0f) * static_cast<float>(t));
}

// The race manager belongs to the current session, so the pointer is good only as long as that
// session; the functions below ask again at each call.
RaceManager* Race() {
  RaceSession* session = RaceSession::GetCurrent();
  return session != nullptr ? &session->GetRaceManager() : nullptr;
}

// Null without a session, and also whenever the race manager has no player car to give, so a
// caller that has a race must still test the car.
kovo::cars::CarEntity* PlayerCar() {
  RaceManager* race = Race();
  return race != nullptr ? race->GetPlayerCar() : nullptr;
}

// The car's fuel is its condition gauge: the fuel pickups fill it and the run drains it.
float Fuel() {
  kovo::cars::CarEntity* car = PlayerCar();
  return car != nullptr ? car->GetCondition() : 0.0f;
}
// 0 stands for "no car" as well as for an empty gauge. Callers that divide by it test for that
// first, as Share and GetLowFuel do.
float MaxFuel() {
  kovo::cars::CarEntity* car = PlayerCar();
  return car != nullptr ? car->GetConditionMax() : 0.0f;
}

// Asks the player's car which boosts it carries. That is a different state from the switches in
// the score keeper, which SetBoostEnabled and GetBoostEnabled work on.
bool HasBoostEquipped(int32_t boost) {
  kovo::cars::CarEntity* car = PlayerCar();
  if (car == nullptr) return false;
  switch (boost) {
    case 0: return car->HasFullNitroBoost();
    case 1: return car->HasInvincibilityBoost();
    case 2: return car->HasDoubleBillsBoost();
    // Any number other than 0, 1 or 2 lands here, so callers must rule out the -1 of BoostIndex
    // beforehand.
    default: return car->HasComboExtenderBoost();
  }
}

// A share limited to 0..1; a maximum of 0 or less gives 0 rather than NaN.
float Share(float value, float maximum) {
  // The negated form also catches a NaN maximum.
  if (!(maximum > 0.0f)) return 0.0f;
  return std::clamp(value / maximum, 0.0f, 1.0f);
}

// The remaining life as a share: 30 of 120 gives 0.25. Without a car it is 0, the same as a car
// with no life left. The script sees this value under two names, GetCurrentLife and
// GetCurrentLifePercentage.
float CurrentLife() {
  kovo::cars::CarEntity* car = PlayerCar();
  return car != nullptr ? Share(static_cast<float>(car->GetLife()), static_cast<float>(car->GetLifeMax())) : 0.0f;
}

// Script numbers are doubles, which hold every 32-bit counter exactly.
void SetNumber(const flinta::FunctionCall& call, double value) { call.result->setNumber(value); }

// Keeps the fraction of the distance, while TotalDistance in GetResultScreenRewardsInfo is cut to
// a whole number.
void GetTotalDistance(const flinta::FunctionCall& call) {
  SetNumber(call, StatFloat(ScoreKeeper::kDistance) / DistanceDivisor());
}
void GetMissionAverageSpeed(const flinta::FunctionCall& call) { SetNumber(call, ComputeDisplayedSpeed(AverageSpeed(), false)); }
void GetAverageSpeedFinalScore(const flinta::FunctionCall& call) { SetNumber(call, AverageSpeedFinalScore()); }
// The skill getters read the Mission statistics and the drafting coins, whereas TotalScore and the
// result screen read the Total ones, so the two sets of figures need not agree.
void GetAerealSkill(const flinta::FunctionCall& call) { SetNumber(call, StatUnsigned(ScoreKeeper::kStuntScoreMission)); }
void GetDestructionSkill(const flinta::FunctionCall& call) {
  SetNumber(call, StatUnsigned(ScoreKeeper::kDestructionScoreMission));
}
void GetDexteritySkill(const flinta::FunctionCall& call) { SetNumber(call, StatUnsigned(ScoreKeeper::kAbilityScoreMission)); }
void GetDraftingSkill(const flinta::FunctionCall& call) { SetNumber(call, StatUnsigned(ScoreKeeper::kDraftingCoins)); }
void GetAerealComboCount(const flinta::FunctionCall& call) {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  SetNumber(call, keeper != nullptr ? keeper->GetAerialCombo() : 0);
}
void GetDestructionComboCount(const flinta::FunctionCall& call) {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  SetNumber(call, keeper != nullptr ? keeper->GetDestructionCombo() : 0);
}
void GetTotalScore(const flinta::FunctionCall& call) { SetNumber(call, TotalScore()); }
void GetMissionJumpPoints(const flinta::FunctionCall& call) {
  // Five counters of up to 32 bits each cannot overflow a 64-bit sum. The later cast to float
  // keeps about seven significant digits.
  uint64_t sum = 0;
  for (int32_t statistic : {ScoreKeeper::kNormalJump, ScoreKeeper::kBarrelRoll, ScoreKeeper::kThreeSixty,
                            ScoreKeeper::kTwister, ScoreKeeper::kTunnel}) {
    sum += StatUnsigned(statistic);
  }
  SetNumber(call, std::trunc(static_cast<float>(sum)));
}
// Adds statistics 23 to 30 and then 31, going back to a saturated whole number after each
// addition, so the sum stops at the 32-bit limit instead of wrapping. Fractions are lost at every
// step: 1.6 followed by 1.6 gives 1, then 2.6, so 2.
void GetMissionDestructionPoints(const flinta::FunctionCall& call) {
  uint32_t sum = 0;
  for (int32_t statistic = 23; statistic <= 30; ++statistic) {
    sum = SaturatedUnsigned(static_cast<float>(sum) + StatFloat(statistic));
  }
  SetNumber(call, SaturatedUnsigned(static_cast<float>(sum) + StatFloat(31)));
}
void GetMissionAbilityPoints(const flinta::FunctionCall& call) { SetNumber(call, StatUnsigned(ScoreKeeper::kNearMiss)); }

void GetCurrentLife(const flinta::FunctionCall& call) { SetNumber(call, CurrentLife()); }
void GetLowFuel(const flinta::FunctionCall& call) {
  const float maximum = MaxFuel();
  // Without a car the maximum is 0 and the ratio counts as 1, so no low-fuel warning appears when
  // there is nothing to measure. A gauge below 0 counts as empty.
  const float r = maximum > 0.0f ? std::max(0.0f, Fuel() / maximum) : 1.0f;
  // The limit itself is not low: 15 of 100 answers false, 14 of 100 answers true.
  call.result->setBool(r < 0.15f);
}
void GetCurrentFuel(const flinta::FunctionCall& call) { SetNumber(call, Fuel()); }
// Unlike GetCurrentFuel, which gives the gauge's raw value, this is limited to 0..1, and 0 without
// a car.
void GetCurrentFuelPercentage(const flinta::FunctionCall& call) { SetNumber(call, Share(Fuel(), MaxFuel())); }
void GetMaxFuel(const flinta::FunctionCall& call) { SetNumber(call, MaxFuel()); }
void GetCheckpointPercentage(const flinta::FunctionCall& call) {
  RaceManager* race = Race();
  SetNumber(call, race != nullptr ? race->GetChunkSequencer().GetCheckpointProgress() : 0.0f);
}
void GetCurrentSpeed(const flinta::FunctionCall& call) {
  kovo::cars::CarEntity* car = PlayerCar();
  if (car == nullptr) return SetNumber(call, 0);
  float speed = car->GetSpeed();
  const int32_t motion = car->GetMotionState();
  // In motion states 1 to 8 and 10 to 14, or while the car reports its speed as held, the display
  // shows the held speed. State 9 is left out on purpose of the ranges, so it shows the live speed
  // unless IsSpeedHeld says otherwise.
  if ((motion >= 1 && motion <= 8) || (motion >= 10 && motion <= 14) || car->IsSpeedHeld()) {
    speed = car->GetHeldSpeed();
  }
  SetNumber(call, ComputeDisplayedSpeed(speed, false));
}
void GetMaxSpeed(const flinta::FunctionCall& call) {
  kovo::cars::CarEntity* car = PlayerCar();
  SetNumber(call, car != nullptr ? ComputeDisplayedSpeed(car->GetMaxSpeed(), false) : 0.0);
}
// The HUD's actions write no result, and without a player car the press is simply ignored.
void StartNitroBoost(const flinta::FunctionCall&) {
  if (kovo::cars::CarEntity* car = PlayerCar()) car->StartNitro();
}
void UseFixBoost(const flinta::FunctionCall&) {
  if (kovo::cars::CarEntity* car = PlayerCar()) car->UseFixit();
}
// The revive queue takes the player's racer when no racer waits in it.
void UseLife(const flinta::FunctionCall&) {
  RaceManager* race = Race();
  // The count covers the whole queue, so repeated presses add no second request while one is still
  // waiting.
  if (race != nullptr && race->GetPlayerRacer() != nullptr && race->GetQueuedRespawnCount() == 0) {
    race->RequestRespawn(race->GetPlayerRacer());
  }
}
void QteInteraction(const flinta::FunctionCall&) { OnHudQteInteraction(); }

// The retry's charge: reported, paid (energy, coins, cash) and its costs reported. False when the
// balances do not cover it.
bool ChargeRetry(QuestManager& quests, Quest* quest) {
  // Tested before anything else, so a retry that cannot be afforded is neither reported nor
  // charged and leaves the quest unchanged.
  if (!quests.CanAffordQuestFee(quest)) return false;
  UiGameLinks::Get().TrackMissionPlayed(kRetryTrackingId);
  // The fee is taken whatever was paid ahead; the fee-paid flag keeps its value.
  const bool paidAhead = quest->feePaid;
  quest->feePaid = false;
  const bool paid = quests.PayQuestFee(quest);
  // Put back whether or not the payment went through. What the flag should say afterwards is up to
  // the caller: PurchaseRetryLevel sets it on success, RetryLevel leaves it alone.
  quest->feePaid = paidAhead;
  return paid;
}

// First half of the two-step retry: it only charges and marks the fee as paid. The race restarts
// when LaunchRetryLevel finds that mark.
void PurchaseRetryLevel(const flinta::FunctionCall&) {
  QuestManager* quests = Quests();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  // The fee-paid flag guards the charge: a second press before the launch takes nothing more.
  if (quest == nullptr || quest->feePaid) return;
  // A failed charge leaves the flag down, so LaunchRetryLevel does nothing and the purchase can be
  // tried again.
  if (ChargeRetry(*quests, quest)) quest->feePaid = true;
}
// The stored control mode ("InputMap" of the settings, 2 when absent), read as unsigned.
int32_t StoredInputMode() {
  Game* game = Game::Get();
  LocalStore* store = game != nullptr ? game->GetLocalStore() : nullptr;
  if (store == nullptr) return 2;
  const int32_t stored = store->GetSettings().Get(String("InputMap")).GetInt(2);
  // A negative setting falls back to 2, the same mode as a missing setting or a missing store.
  return stored < 0 ? 2 : stored;
}

// Changes only the scheme; SetMenuInputMap also resets the input map before it switches to scheme
// 0.
void SetInputMode(int32_t mode) {
  Game* game = Game::Get();
  if (InputMap* input = game != nullptr ? game->GetInputMap() : nullptr) input->SetScheme(mode);
}

// The game running again at normal speed with a fresh frame clock.
void ResumeForRestart(Game& game) {
  // Shared by LaunchRetryLevel and RetryLevel. Clearing the frame time keeps the old frame's
  // duration from being carried into the restarted race.
  game.SetGamePaused(0);
  game.SetFrameTimeMs(0);
  game.StartSlowMotion(1.0f, 0, -1);
}

void SetMenuInputMap(const flinta::FunctionCall&) {
  Game* game = Game::Get();
  if (InputMap* input = game != nullptr ? game->GetInputMap() : nullptr) {
    // The reset comes first, so the menu scheme is the last thing set on the input map.
    input->Reset();
    input->SetScheme(0);
  }
}
// Counterpart of SetMenuInputMap: brings back the player's stored control mode for driving.
void SetGameplayInputMap(const flinta::FunctionCall&) { SetInputMode(StoredInputMode()); }
void LaunchRetryLevel(const flinta::FunctionCall&) {
  QuestManager* quests = Quests();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  // Second half of the two-step retry: without a fee paid through the flag there is no restart,
  // and nothing is charged here.
  if (quest == nullptr || !quest->feePaid) return;
  // The paid fee is used up before the restart is requested, so a second press launches nothing
  // until the fee has been paid again.
  quest->feePaid = false;
  if (Game* game = Game::Get()) {
    game->RequestRestart();
    ResumeForRestart(*game);
    // The restart silences what the paused race left playing: the engine group, the radio, the voices.
    GameHooks& hooks = Game::GetHooks();
    if (GlobalSoundParams* sounds = GlobalSoundParams::GetInstance()) {
      // The engine group's name comes from the sound parameters, unlike the two fixed names below,
      // so it can be empty and is then skipped.
      const kovo::String& group = sounds->GetSoundGroups()[GlobalSoundParams::kMainEngineGroup];
      if (!group.IsEmpty()) hooks.PauseSoundGroup(group.c_str(), 0);
    }
    hooks.PauseSoundGroup("m_radio", 0);
    hooks.PauseSoundGroup("voice", 0);
    game->SetCarEngineFactor(0.0f);
  }
  // Stands outside the game test because SetInputMode makes its own; the race start is then
  // reported whenever the launch was accepted.
  SetInputMode(StoredInputMode());
  quests->TrackRaceStart();
}
// The one-step retry: it charges and restarts in the same call. It neither reads nor sets the
// fee-paid flag, so each call that can be paid takes the fee again. It also leaves the sound
// groups alone and does not report a race start, as LaunchRetryLevel does.
void RetryLevel(const flinta::FunctionCall&) {
  QuestManager* quests = Quests();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  if (quest == nullptr || !ChargeRetry(*quests, quest)) return;
  if (Game* game = Game::Get()) {
    ResumeForRestart(*game);
    game->RequestRestart();
  }
  SetInputMode(StoredInputMode());
}
void OnCountdownFinish(const flinta::FunctionCall&) {
  // The same call that ResumeForRestart uses to return to normal speed.
  if (Game* game = Game::Get()) game->StartSlowMotion(1.0f, 0, -1);
}

// Pays the run's rewards and then merges its statistics into the lifetime ones. The order of the
// tests matters: the granted check must come before GrantRunRewards, since it is what separates a
// first save from a repeated one.
void SaveFinishedRaceResult(const flinta::FunctionCall&) {
  QuestManager* quests = Quests();
  if (quests == nullptr) return;
  Quest* quest = quests->GetCurrentQuest();
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  if (quest == nullptr) return;
  // A second save of the same run pays nothing and merges nothing: the statistics go into the
  // profile with the run's one payment.
  if (quests->AreRunRewardsGranted()) return;
  quests->GrantRunRewards(quest);
  // Mended: the merge does not wait for the online features; a run played offline would
  // otherwise never count in the lifetime statistics.
  const int32_t merged = keeper != nullptr ? keeper->CommitRunStats() : 0;
  kovo::log::Print("hud manager: the run of %s is saved (%u coins picked up, statistics merge %d)", quest->questId.c_str(),
                   SaturatedUnsigned(quests->GetRunCoins()), merged);
}

void GetPlayingMission(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  // Without a quest manager or a current quest, null is passed on, and SetMissionResult forms the
  // answer for that case.
  SetMissionResult(call, quests != nullptr ? quests->GetCurrentQuest() : nullptr);
}
void GetMissionTimeLeft(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  // Rounded up so the clock reads 1 until the last second is really over: a limit of 60 with 12.3
  // elapsed gives 48. The value is not held at 0, so 63.5 elapsed gives -3.
  SetNumber(call, quests != nullptr ? ceilf(quests->GetTimeLimit() - quests->GetElapsedTime()) : 0.0f);
}
void IsMissionFinished(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  bool finished = quests != nullptr && quests->IsQuestEnded();
  // A running chase ends the mission once the player's car is wrecked.
  if (!finished) {
    // Looked at only when the quest has not ended by itself, and it works without a quest manager.
    // All parts must hold: a chase exists, its phase is running, and the player's car exists and
    // is wrecked.
    PoliceChase* chase = PoliceChase::Get();
    kovo::cars::CarEntity* car = PlayerCar();
    finished = chase != nullptr && chase->GetPhase() == PoliceChase::kRunning && car != nullptr && car->IsWrecked();
  }
  call.result->setBool(finished);
}
void SetIntroPaused(const flinta::FunctionCall& call) {
  // A call without an argument counts as false, which means the intro is not paused.
  if (GameplayState* state = GameplayState::GetCurrent()) state->SetIntroPaused(call.argCount > 0 && call.arg(0).toBool());
}
void IsHudHighUpdateRate(const flinta::FunctionCall& call) {
  Game* game = Game::Get();
  call.result->setBool(game != nullptr && game->IsHighUpdateRate());
}
void AreObjectivesCompleted(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  call.result->setBool(quests != nullptr && quests->AreObjectivesMet());
}

void GetNitroColorLevels(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  // The result object needs a player to be created in; without one the call's result is left
  // untouched.
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
  GlobalParams* params = GlobalParams::GetInstance();
  object->setMember(flinta::StringI("nitroHighThreshold"),
                    flinta::ASValue(params != nullptr ? static_cast<double>(params->GetTuning().stunt.nitroBestActivation) : 0.0));
  call.result->setObject(object.get());
}
// Answers an object with IsValid. BestScore, User and Position are there only when it is true, so
// the script has to test IsValid first.
void GetNextFriendToBeat(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
  QuestManager* quests = Quests();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  std::vector<FriendResult> results;
  // The order of the conditions matters: the objectives are tested for empty before the first is
  // read and the entry point for null before it is followed, and the friends' results are fetched
  // only once everything else fits.
  const bool available = quest != nullptr && !quest->objectives.empty() &&
                         quest->objectives[0].type == QuestObjective::kHighScore && quest->entryPoint != nullptr &&
                         quest->entryPoint->leaderboardType == kLeaderboardFriends &&
                         GetFriendResults(*quest->entryPoint, &results);
  // The run is measured by its raw distance in whole units. FindFriendToBeat sorts the results in
  // place, so the returned position is valid for this vector only after the call.
  const int32_t position = available ? FindFriendToBeat(&results, StatUnsigned(ScoreKeeper::kDistance)) : -1;
  if (position >= 0) {
    const FriendResult& rival = results[static_cast<size_t>(position)];
    object->setMember(flinta::StringI("BestScore"), flinta::ASValue(static_cast<double>(rival.bestScore)));
    socialframework::UserManager* users = socialframework::UserManager::GetInstance();
    object->setMember(flinta::StringI("User"),
                      UserValue(player, users != nullptr ? users->GetUserMaravel(rival.user) : nullptr));
    object->setMember(flinta::StringI("IsValid"), flinta::ASValue(true));
    // Counted from 1 for display: index 0, the best friend, is position 1.
    object->setMember(flinta::StringI("Position"), flinta::ASValue(static_cast<double>(position + 1)));
  } else {
    object->setMember(flinta::StringI("IsValid"), flinta::ASValue(false));
  }
  call.result->setObject(object.get());
}
void GetNumSpeedTickets(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  SetNumber(call, quests != nullptr ? quests->GetSpeedTickets() : 0);
}
void ContinueTournament(const flinta::FunctionCall&) {
  if (QuestManager* quests = Quests()) quests->ContinueTournament();
}
void EndTournament(const flinta::FunctionCall&) {
  if (QuestManager* quests = Quests()) quests->EndTournament();
}

// Gathers everything the result screen needs in one object, so its figures come from a single
// moment. It only reads; paying the rewards is the task of SaveFinishedRaceResult.
void GetResultScreenRewardsInfo(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  QuestManager* quests = Quests();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  const Json::Value& root = OnlineGameConfig::GetRoot();
  // Static so that the reference below stays valid when there is no quest; the reward lookups then
  // start from a null value.
  static const Json::Value kNull;
  const Json::Value& reward = quest != nullptr ? Member(Member(root, "questReward"), quest->questId.c_str()) : kNull;
  flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
  // Captures the object by reference, so it may only be used inside this function.
  const auto set = [&object](const char* name, double value) {
    object->setMember(flinta::StringI(name), flinta::ASValue(value));
  };
  // The perk divides the distance and multiplies the distance multiplier, so their product still
  // matches the distance part of TotalScore. A distance of 1000, a multiplier of 0.5 and a perk of
  // 2 show as 500 times 1.0, which is 500 either way. The configured percentages below are divided
  // by 100 to become shares: 25 becomes 0.25.
  const float perk3 = DistanceDivisor();
  set("TotalScore", TotalScore());
  set("TotalDistance", SaturatedUnsigned(StatFloat(ScoreKeeper::kDistance) / perk3));
  set("TotalDistanceMultiplier", CoinsReward("distanceMultiplier") * perk3);
  set("AverageSpeed", ComputeDisplayedSpeed(AverageSpeed(), false));
  set("AverageSpeedFinalScore", AverageSpeedFinalScore());
  set("TotalAerealScore", StatFloat(ScoreKeeper::kStuntScoreTotal));
  set("TotalAbilityScore", StatFloat(ScoreKeeper::kAbilityScoreTotal));
  set("TotalDestructionScore", StatFloat(ScoreKeeper::kDestructionScoreTotal));
  set("FixedRewardCoins", ConfigFloat(reward, {"fixedReward", "softCurrency"}));
  set("FixedRewardLeaguePoints", ConfigFloat(reward, {"fixedReward", "leaguePoints"}));
  set("FailedMissionCoinsScorePercentage", ConfigFloat(reward, {"scoreModifier", "softCurrencyFailedMission"}) / 100.0f);
  set("FailedMissionLeaguePointsPercentage", ConfigFloat(reward, {"scoreModifier", "leaguePointsFailedMission"}) / 100.0f);
  set("SuccessMissionCoinsScorePercentage", ConfigFloat(reward, {"scoreModifier", "softCurrency"}) / 100.0f);
  set("SuccessMissionLeaguePointsScorePercentage", ConfigFloat(reward, {"scoreModifier", "leaguePoint"}) / 100.0f);
  set("GangBonus", quests != nullptr && quests->IsPlayerInClan() ? CoinsReward("gangBonus") / 100.0f : 0.0f);
  set("CarPerkLeaguePointsBonusPercentage", OnlineGameConfig::GetCurrentCarPerkValue(13, 0.0f) / 100.0f);
  set("CarPerkCoinsBonusPercentage", OnlineGameConfig::GetCurrentCarPerkValue(10, 0.0f) / 100.0f);
  set("DailyBonusMutiplier", 1.0);
  const float two = ConfigFloat(reward, {"objectives", "objAmount2"});
  const float three = ConfigFloat(reward, {"objectives", "objAmount3"});
  set("ScoreFor2Stars", two);
  set("ScoreFor3Stars", three);
  // Stays 0 for a quest that is not completed, and for the "Daily Run" entry point even when it
  // is.
  int32_t stars = 0;
  if (quest != nullptr && quest->state == Quest::kStateCompleted &&
      !(quest->entryPoint != nullptr && quest->entryPoint->name == String("Daily Run"))) {
    const float score = static_cast<float>(quests->ComputeAverageSpeedCoins());
    // Completion gives one star and each threshold reached adds another, with the threshold itself
    // counting as reached. With thresholds of 1000 and 2000, a score of 1500 gives 2 stars. The
    // score compared is ComputeAverageSpeedCoins, not the TotalScore shown above.
    stars = 1 + (score >= two ? 1 : 0) + (score >= three ? 1 : 0);
  }
  set("Stars", stars);
  set("PreviousStars", quest != nullptr ? quests->GetBestStars(quest->questId) : 0);
  set("PickedCoins", quests != nullptr ? SaturatedUnsigned(quests->GetRunCoins()) : 0);
  set("PickedPremiumCoins", quests != nullptr ? SaturatedUnsigned(quests->GetRunCash()) : 0);
  set("PickedEnergy", quests != nullptr ? SaturatedUnsigned(quests->GetRunEnergy()) : 0);
  call.result->setObject(object.get());
}

void ResetBoosts(const flinta::FunctionCall&) {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->ClearBoosts();
}
// Sets the boost's switch in the score keeper; whether the car carries the boost is answered by
// GetBoostEquipped. An unknown name changes nothing.
void SetBoostEnabled(const flinta::FunctionCall& call) {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  const int32_t boost = BoostIndex(TextArg(call, 0));
  if (keeper == nullptr || boost < 0) return;
  // A missing second argument switches the boost off.
  const uint8_t on = call.argCount > 1 && call.arg(1).toBool() ? 1 : 0;
  switch (boost) {
    case 0: keeper->SetFullNitroBoost(on); break;
    case 1: keeper->SetInvincibilityBoost(on); break;
    case 2: keeper->SetDoubleBillsBoost(on); break;
    default: keeper->SetComboExtenderBoost(on); break;
  }
}
void GetBoostEnabled(const flinta::FunctionCall& call) {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  const int32_t boost = BoostIndex(TextArg(call, 0));
  // For an unknown name the result is not written at all, while a known name without a score
  // keeper answers false.
  if (boost < 0) return;
  call.result->setBool(keeper != nullptr && keeper->IsBoostEnabled(boost));
}
void GetBoostEquipped(const flinta::FunctionCall& call) {
  const int32_t boost = BoostIndex(TextArg(call, 0));
  if (boost < 0) return;
  call.result->setBool(HasBoostEquipped(boost));
}
// The member table holds plain function pointers with no room for an extra value, so the boost's
// index is built into the function. Each index needs its own instantiation in that table.
template <int32_t kBoost>
void GetEquippedBoost(const flinta::FunctionCall& call) {
  call.result->setBool(HasBoostEquipped(kBoost));
}
void GetInvincibilityBoostDuration(const flinta::FunctionCall& call) {
  GlobalParams* params = GlobalParams::GetInstance();
  // Integer division drops the rest: a stored 7500 gives 7.
  SetNumber(call, params != nullptr ? params->GetMagnetParams().invincibilityDuration / 1000u : 0u);
}
void IsNightMission(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  bool night = false;
  if (quest != nullptr) {
    // Works on a copy, so the quest's own text keeps its case. After lowering, any text containing
    // "night" matches, for example "Night" or "MIDNIGHT".
    std::string time(quest->timeOfTheDay.c_str());
    // Taking the character as unsigned char is required: std::tolower has undefined behaviour for
    // negative values other than EOF, which a plain char can hold for non-ASCII text.
    std::transform(time.begin(), time.end(), time.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    night = time.find("night") != std::string::npos;
  }
  call.result->setBool(night);
}

}  // namespace

// Sorts the results from best to worst in place and returns an index into that new order, so the
// caller must read the same vector afterwards. With friends at 900, 700 and 500, a run of 600
// gives index 1, the friend at 700. An empty list gives -1.
int32_t FindFriendToBeat(std::vector<FriendResult>* results, uint32_t runScore) {
  // The stable sort keeps friends with equal scores in the order they came in, so repeated calls
  // on the same data name the same rival.
  std::stable_sort(results->begin(), results->end(),
                   [](const FriendResult& a, const FriendResult& b) { return a.bestScore > b.bestScore; });
  // Counts the friends strictly above the run. A friend with the same score is no longer one to
  // beat: against 900 and 700, a run of 700 stops at 1 and returns the friend at 900.
  size_t stop = 0;
  while (stop < results->size() && (*results)[stop].bestScore > runScore) ++stop;
  // The friend just above the run; a run above every friend has none to beat.
  return stop > 0 ? static_cast<int32_t>(stop) - 1 : -1;
}

// Builds the script class by adding one native method per table row. The strings are the names the
// script calls, and some differ from the C++ ones, such as QTEInteraction, so renaming a function
// here is harmless while renaming a string breaks its callers.
flinta::smart_ptr<flinta::ASClass> CreateHudManagerClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "HUDManager");
  static constexpr struct {
    const char* name;
    flinta::NativeCallback callback;
  } kMembers[] = {
      {"GetTotalDistance", GetTotalDistance},
      {"GetMissionAverageSpeed", GetMissionAverageSpeed},
      {"GetAverageSpeedFinalScore", GetAverageSpeedFinalScore},
      {"GetAerealSkill", GetAerealSkill},
      {"GetDestructionSkill", GetDestructionSkill},
      {"GetDexteritySkill", GetDexteritySkill},
      {"GetDraftingSkill", GetDraftingSkill},
      {"GetAerealComboCount", GetAerealComboCount},
      {"GetDestructionComboCount", GetDestructionComboCount},
      {"GetTotalScore", GetTotalScore},
      {"GetMissionJumpPoints", GetMissionJumpPoints},
      {"GetMissionDestructionPoints", GetMissionDestructionPoints},
      {"GetMissionAbilityPoints", GetMissionAbilityPoints},
      {"GetCurrentLife", GetCurrentLife},
      {"GetCurrentLifePercentage", GetCurrentLife},
      {"GetLowFuel", GetLowFuel},
      {"GetCurrentFuel", GetCurrentFuel},
      {"GetCurrentFuelPercentage", GetCurrentFuelPercentage},
      {"GetMaxFuel", GetMaxFuel},
      {"GetCheckpointPercentage", GetCheckpointPercentage},
      {"GetCurrentSpeed", GetCurrentSpeed},
      {"GetMaxSpeed", GetMaxSpeed},
      {"StartNitroBoost", StartNitroBoost},
      {"UseFixBoost", UseFixBoost},
      {"UseLife", UseLife},
      {"QTEInteraction", QteInteraction},
      {"PurchaseRetryLevel", PurchaseRetryLevel},
      {"LaunchRetryLevel", LaunchRetryLevel},
      {"RetryLevel", RetryLevel},
      {"OnCountdownFinish", OnCountdownFinish},
      {"SetMenuInputMap", SetMenuInputMap},
      {"SetGameplayInputMap", SetGameplayInputMap},
      {"SaveFinishedRaceResult", SaveFinishedRaceResult},
      {"GetPlayingMission", GetPlayingMission},
      {"GetMissionTimeLeft", GetMissionTimeLeft},
      {"IsMissionFinished", IsMissionFinished},
      {"AreObjectivesCompleted", AreObjectivesCompleted},
      {"SetIntroPaused", SetIntroPaused},
      {"IsHUDHighUpdateRate", IsHudHighUpdateRate},
      {"GetNextFriendToBeat", GetNextFriendToBeat},
      {"GetNitroColorLevels", GetNitroColorLevels},
      {"GetNumSpeedTickets", GetNumSpeedTickets},
      {"ContinueTournament", ContinueTournament},
      {"EndTournament", EndTournament},
      {"GetResultScreenRewardsInfo", GetResultScreenRewardsInfo},
      {"ResetBoosts", ResetBoosts},
      {"SetBoostEnabled", SetBoostEnabled},
      {"GetBoostEnabled", GetBoostEnabled},
      {"GetBoostEquipped", GetBoostEquipped},
      {"GetEquippedNitroBoost", GetEquippedBoost<0>},
      {"GetEquippedInvincibilityBoost", GetEquippedBoost<1>},
      {"GetEquippedDoubleFreemiumBoost", GetEquippedBoost<2>},
      {"GetEquippedComboExtenderBoost", GetEquippedBoost<3>},
      {"GetInvincibilityBoostDuration", GetInvincibilityBoostDuration},
      {"IsNightMission", IsNightMission},
  };
  for (const auto& member : kMembers) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}

// Gives code outside this unit the same total the script reads through GetTotalScore, as
// TotalScore itself is in the unnamed namespace.
uint32_t HudTotalScore() { return TotalScore(); }

}  // namespace kovo::bindings
