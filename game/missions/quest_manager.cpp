/*
 * Carries a quest from its launch through the run to its result. LaunchQuest checks and charges,
 * MakeQuestCurrent resets the run, Update judges the first objective frame by frame, and after an
 * ending delay FinishRun starts an outro or settles the quest directly. These steps share
 * currentQuest_ and the run's counters and flags. A quest has to be in kStateStarted before
 * CompleteQuest or FailQuest will act on it, which keeps one run from being settled twice. The
 * constructor also registers the manager with the profile and the race, and the destructor
 * withdraws it.
 */
#include "game/missions/quest_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "engine/core/log.h"
#include "game/app/tier_names.h"
#include "game/missions/quest_values.h"
#include "game/profile/player_profile.h"
#include "game/race/global_params.h"
#include "game/online/online_game_config.h"
#include "game/profile/race_stats.h"

namespace {

QuestManager* g_instance = nullptr;

// Handed out by reference when a quest has no objectives, so callers can read its fields without a
// null check.
const QuestObjective kNoObjective{};

}  // namespace

using missions::IntOf;
using missions::Member;
using missions::TextKey;
using missions::UnsignedOf;

std::string EntryPoint::GetLeaderboardKey() const {
  return name.ToStdString() + "_" + (area != nullptr ? area->areaName.ToStdString() : std::string());
}

std::string EntryPoint::GetKeyWithSuffix(const std::string& suffix) const { return GetLeaderboardKey() + "_" + suffix; }

// The parts stand in the opposite order to GetLeaderboardKey: "Daily Run" in area "A1" is
// "A1_Daily Run" here and "Daily Run_A1" there, so the two keys are not interchangeable.
std::string EntryPoint::GetDailyRecordName() const {
  return (area != nullptr ? area->areaName.ToStdString() : std::string()) + "_" + name.ToStdString();
}

QuestManager::QuestManager(QuestWorld& world, kovo::profile::PlayerProfile& profile) : world_(world), profile_(profile) {
  g_instance = this;
  QuestLink::Set(this);
  QuestLink::SetNoticeListener(this);
  trackLink_ = std::make_unique<QuestTrackLink>(trackServices_);
  profile_.GetQuestProgress().SetCatalogue(this);
  LoadLevelDesign();
}

QuestManager::~QuestManager() {
  // The profile holds a pointer to this manager, which would dangle if it stayed. The comparison
  // leaves a manager that registered later in place.
  if (profile_.GetQuestProgress().GetCatalogue() == this) profile_.GetQuestProgress().SetCatalogue(nullptr);
  trackLink_.reset();
  if (QuestLink::Get() == this) QuestLink::Set(nullptr);
  QuestLink::SetNoticeListener(nullptr);
  if (g_instance == this) g_instance = nullptr;
}

QuestManager* QuestManager::GetInstance() { return g_instance; }

// The type is the name of the quest's entry point, empty when it has none. For an unknown id the
// output stays untouched.
bool QuestManager::FindQuestType(const std::string& questId, std::string* type) {
  const Quest* quest = FindQuest(kovo::String(questId.c_str()));
  if (quest == nullptr) return false;
  *type = quest->entryPoint != nullptr ? std::string(quest->entryPoint->name.c_str()) : std::string();
  return true;
}

std::string QuestManager::GetNextQuest(const std::string& questId) {
  const Quest* quest = FindQuest(kovo::String(questId.c_str()));
  return quest != nullptr ? std::string(quest->questUnlocked.c_str()) : std::string();
}

// Gives the 1-based position of the last area that is not blocked; a blocked area before it does
// not stop the scan. Open, blocked, open gives 3, and 0 means that no area is open.
int32_t QuestManager::GetCurrentTier() {
  int32_t tier = 0;
  for (size_t i = 0; i < mapAreas_.size(); ++i) {
    if (!mapAreas_[i]->blocked) tier = static_cast<int32_t>(i + 1);
  }
  return tier;
}

bool QuestManager::GetGetawayChainStart(std::string* questId) {
  const int32_t tier = GetCurrentTier();
  if (tier == 0) return false;
  for (const auto& entry : mapAreas_[static_cast<size_t>(tier - 1)]->entryPoints) {
    if (strcasecmp(entry->name.c_str(), "Ladder Run") != 0) continue;
    // The first "Ladder Run" entry decides; without an initial quest the search does not go on to
    // another.
    if (entry->initialQuest == nullptr) return false;
    *questId = entry->initialQuest->questId.c_str();
    return true;
  }
  return false;
}

bool QuestManager::HasQuestReward(const std::string& questId) {
  const Json::Value& rewards = Member(OnlineGameConfig::GetRoot(), "questReward");
  return rewards.isObject() && rewards.isMember(questId);
}

uint32_t QuestManager::EndingMessageTime() const {
  const GlobalParams* params = GlobalParams::GetInstance();
  // Without the parameters the present delay is returned, so assigning the result to endingDelay_
  // leaves it unchanged.
  return params != nullptr ? params->GetEndingParams().messageTime : endingDelay_;
}

// --- The track's view ---

const QuestInfo* QuestManager::TrackServices::GetCurrentQuest() {
  // The answer is rebuilt in info_ on each call, so the returned pointer shows the newest call's
  // values and must not be kept as a snapshot.
  const Quest* quest = manager_.currentQuest_;
  if (quest == nullptr) return nullptr;
  info_ = QuestInfo();
  info_.state = quest->state;
  // Negative intentions become 0 before the conversion, which would otherwise make them huge
  // unsigned numbers.
  info_.kind = static_cast<uint32_t>(std::max(quest->designIntention, 0));
  info_.tier = static_cast<int32_t>(std::min<uint32_t>(quest->tierLv, INT32_MAX));
  info_.firstObjectiveKind = quest->objectives.empty() ? -1 : quest->objectives.front().type;
  info_.speedThreshold = FirstObjectiveOf(quest).speedPolice1;
  info_.firstStep = quest->startingChunk;
  // An end of 0 or less is passed on as -1.
  info_.lastStep = quest->endingChunk > 0 ? quest->endingChunk : -1;
  info_.hasLinkedRecord = quest->entryPoint != nullptr && quest->entryPoint->worldLeaderboard != nullptr;
  info_.countedPickupKind = quest->countedPickupKind;
  return &info_;
}

const std::vector<LevelDesignStep>& QuestManager::TrackServices::GetLevelDesign() {
  // The steps live in a member that the next call clears and refills; a caller that needs them
  // longer has to copy them.
  steps_.clear();
  if (manager_.currentQuest_ == nullptr) return steps_;
  if (const std::vector<LevelDesignEntry>* slots = manager_.FindLevelDesign(manager_.GetLevelDesignKey())) {
    for (const LevelDesignEntry& slot : *slots) {
      LevelDesignStep step;
      step.type = static_cast<uint32_t>(std::max(slot.type, 0));
      step.intensityStart = slot.intS;
      step.intensityEnd = slot.intE;
      step.background = slot.bkg;
      steps_.push_back(step);
    }
  }
  return steps_;
}

// Raises the same counter as OnSpeedCamera, the one Update compares with the objective's amount.
// Once the run has ended, nothing more is counted here.
void QuestManager::TrackServices::CountSpeedTrap() {
  // The link has checked the objective, the car and its speed.
  if (manager_.currentQuest_ != nullptr && !manager_.ended_ &&
      manager_.FirstObjective().type == QuestObjective::kSpeed) {
    ++manager_.speedTickets_;
  }
}

// --- Objectives and run statistics ---

const QuestObjective& QuestManager::FirstObjectiveOf(const Quest* quest) {
  return quest != nullptr && !quest->objectives.empty() ? quest->objectives.front() : kNoObjective;
}

const QuestObjective& QuestManager::FirstObjective() const { return FirstObjectiveOf(currentQuest_); }

bool QuestManager::HasObjective(int32_t type) const {
  if (currentQuest_ == nullptr) return false;
  return std::any_of(currentQuest_->objectives.begin(), currentQuest_->objectives.end(),
                     [type](const QuestObjective& objective) { return objective.type == type; });
}

float QuestManager::DistanceFactor() {
  // The factor divides the metres driven, so 0 and non-finite values are replaced by 1. With a
  // factor of 1.25, 1000 metres count as 800.
  const float factor = world_.GetCarPerk(3, 1.0f);
  return factor == 0.0f || !std::isfinite(factor) ? 1.0f : factor;
}

float QuestManager::RunStat(const char* name) {
  const RaceStats* stats = world_.GetRunStats();
  if (stats == nullptr) return 0.0f;
  // Finds the statistic by its exact name. An unknown name gives 0, just as missing statistics do,
  // so a misspelt key goes unnoticed.
  for (int32_t i = 0; i < RaceStats::kCount; ++i) {
    const char* key = RaceStats::GetName(i);
    if (key != nullptr && std::strcmp(key, name) == 0) return static_cast<float>(stats->Get(i));
  }
  return 0.0f;
}

float QuestManager::MetersCovered() { return RunStat("metersCovered"); }

float QuestManager::GetRemainingDistance() {
  if (currentQuest_ == nullptr || currentQuest_->objectives.empty()) return 0.0f;
  // Turns negative once the distance has been passed, which is the condition Update waits for on
  // runs without a time limit.
  return FirstObjective().distance - MetersCovered() / DistanceFactor();
}

bool QuestManager::HasGetawayObjective() { return HasObjective(QuestObjective::kGetaway); }
bool QuestManager::IsGetAwayBossFight() {
  return HasObjective(QuestObjective::kGetaway) && currentQuest_ != nullptr && !currentQuest_->bossCar.IsEmpty();
}
bool QuestManager::HasJumpsObjective() { return HasObjective(QuestObjective::kJumps); }
bool QuestManager::HasDestructionObjective() { return HasObjective(QuestObjective::kDestruction); }
bool QuestManager::IsHighScoreQuest() {
  return currentQuest_ != nullptr && !currentQuest_->objectives.empty() &&
         FirstObjective().type == QuestObjective::kHighScore;
}

bool QuestManager::IsStuntTargetReached(uint32_t extra) {
  if (currentQuest_ == nullptr || currentQuest_->objectives.empty()) return false;
  const QuestObjective& first = FirstObjective();
  if (first.type != QuestObjective::kStunt && first.type != QuestObjective::kJumps) return false;
  // The caller's extra points are added to those already recorded, and equality is enough: 4200
  // recorded and 800 extra reach a target of 5000.
  return first.amount <= static_cast<float>(extra) + RunStat("stuntScoreMission");
}

uint32_t QuestManager::GetJumpPoints() {
  int64_t sum = 0;
  for (const char* key : {"normalJump", "barrelroll", "_360", "twister", "tunnel"}) sum += static_cast<int64_t>(RunStat(key));
  // The sum is kept in 64 bits and clamped at the end, so a negative total becomes 0 instead of
  // wrapping.
  return static_cast<uint32_t>(std::clamp<int64_t>(sum, 0, UINT32_MAX));
}

uint32_t QuestManager::GetDestructionPoints() {
  uint32_t sum = 0;
  for (const char* key : {"showtime", "barrelBash", "supersonicman", "springCleaning", "shiningLight", "weinerVille",
                          "renegade", "splashDamage"}) {
    // The sum becomes a whole number again after every addition, so fractions of single statistics
    // do not build up across the list.
    sum = UnsignedOf(static_cast<double>(static_cast<float>(sum) + RunStat(key)));
  }
  // This last addition runs in double, so the sum so far is not rounded to float precision, which
  // is exact for whole numbers up to 16,777,216.
  return UnsignedOf(static_cast<double>(sum) + RunStat("trafficCleaner"));
}

uint32_t QuestManager::GetAbilityPoints() { return UnsignedOf(RunStat("nearmiss")); }

void QuestManager::OnCarNotice(bool playerCar, const char* notice) { (void)playerCar, (void)notice; }

// --- Launch ---

int32_t QuestManager::CanLaunchQuest(Quest* quest) {
  // The checks run in a fixed order (car, brand, upgrades, tier, fee, daily limit) and the first
  // that fails gives the code. A null quest passes here, as it does in LaunchQuest.
  if (quest == nullptr) return kLaunchOk;
  // A lent car is exempt from the car, brand and ordinary tier restrictions, but the upgrade check
  // below still applies.
  const bool garageCar = !quest->hasCarTry;
  const std::string carName = garageCar ? world_.GetSelectedCarName() : quest->carTry.ToStdString();
  const Json::Value& config = OnlineGameConfig::GetRoot();
  const Json::Value& car = Member(Member(config, "cars"), carName.c_str());
  // The position of the car's tier name among "Tier 1" to "Tier 9"; any other value is tier 0.
  int32_t tier = 1;
  if (car.isObject()) {
    kovo::String tierName;
    tier = TextKey(car, "tier", &tierName) ? kovo::GetTierIndexFromName(tierName.View()) : 0;
  }
  if (garageCar && quest->hasCarRes && !(kovo::String(carName.c_str()) == quest->carRes)) return kLaunchCar;
  if (garageCar && car.isObject() && !quest->brandRes.IsEmpty()) {
    kovo::String brand;
    TextKey(car, "brand", &brand);
    if (!(brand == quest->brandRes)) return kLaunchBrand;
  }
  kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  const kovo::profile::OwnedCar* owned = inventory.FindOwnedCar(carName);
  const kovo::profile::OwnedCar none;
  // A car that is not owned is measured by a default record, so one comparison serves both cases.
  const kovo::profile::OwnedCar& levels = owned != nullptr ? *owned : none;
  if (levels.GetUpgradeLevel(0) < quest->engine || levels.GetUpgradeLevel(1) < quest->tanker ||
      levels.GetUpgradeLevel(2) < quest->transmission || quest->electricSystem > 0 || quest->turbo > 0 ||
      quest->wheels > 0) {
    return kLaunchUpgrades;
  }
  const MapArea* area = quest->entryPoint != nullptr ? quest->entryPoint->area : nullptr;
  if (area != nullptr && area->tierRelated > tier && !quest->hasCarTry) return kLaunchTierTooLow;
  if (area != nullptr && area->tierRelated < tier && !quest->hasCarTry) return kLaunchTierTooHigh;
  // Garage cars of another tier have already returned above, so this catches a lent car whose tier
  // differs in a boss race.
  if (area != nullptr && FirstObjectiveOf(quest).type == QuestObjective::kBossBeat && area->tierRelated != tier) {
    return kLaunchTierTooLow;
  }
  // A fee taken in advance has already lowered the balances; testing them again could refuse a
  // race that is paid for.
  if (!quest->feePaid) {
    if (quest->energyCost > static_cast<float>(inventory.GetEnergy())) return kLaunchEnergy;
    if (quest->freemiumCost > static_cast<float>(inventory.GetCoins())) return kLaunchCoins;
    if (quest->premiumCost > static_cast<float>(inventory.GetCash())) return kLaunchCash;
  }
  // A limit of -1 means none. With a limit of 3, the launch is refused once today's count has
  // reached 3.
  if (quest->entryPoint != nullptr && quest->entryPoint->lockAfterPlay != -1) {
    const kovo::profile::DailyQuestRecord* record = profile_.FindDailyRecord(quest->entryPoint->GetDailyRecordName());
    const int32_t today = record != nullptr ? record->GetTodayCount(profile_.Now()) : 0;
    if (today >= quest->entryPoint->lockAfterPlay) return kLaunchDailyLimit;
  }
  return kLaunchOk;
}

// Charges without looking at the balances; both callers have made sure beforehand that they cover
// the fee.
void QuestManager::TakeFee(Quest* quest) {
  kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  if (quest->energyCost > 0.0f) inventory.ConsumeEnergy(IntOf(quest->energyCost));
  if (quest->freemiumCost > 0.0f) inventory.ConsumeCoins(IntOf(quest->freemiumCost));
  if (quest->premiumCost > 0.0f) inventory.ConsumeCash(IntOf(quest->premiumCost));
  world_.TrackMissionEntryCost(quest);
}

bool QuestManager::CanAffordQuestFee(const Quest* quest) const {
  if (quest == nullptr) return false;
  const kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  // A balance equal to the cost is enough, by the same comparisons as in CanLaunchQuest.
  return !(quest->energyCost > static_cast<float>(inventory.GetEnergy()) ||
           quest->freemiumCost > static_cast<float>(inventory.GetCoins()) ||
           quest->premiumCost > static_cast<float>(inventory.GetCash()));
}

// Takes the fee ahead of the launch and leaves feePaid set for LaunchQuest. True means that the
// fee is paid, not that this call charged it.
bool QuestManager::PayQuestFee(Quest* quest) {
  if (quest == nullptr) return false;
  // Mended: a second call before the launch would take the fee twice for one race.
  if (quest->feePaid) return true;
  if (!CanAffordQuestFee(quest)) return false;
  TakeFee(quest);
  quest->feePaid = true;
  return true;
}

int32_t QuestManager::LaunchQuest(Quest* quest, int32_t pay) {
  // Mended: a null quest (an unknown id of a sequence node) launches nothing.
  if (quest == nullptr) return kLaunchOk;
  // Any other value of pay skips the launch checks as well as the fee.
  if (pay == 1) {
    const int32_t code = CanLaunchQuest(quest);
    if (code != kLaunchOk) return code;
    // The advance payment covers one launch; clearing the flag makes the next one charge again.
    if (quest->feePaid) {
      quest->feePaid = false;
    } else {
      TakeFee(quest);
    }
  }
  if (quest->entryPoint != nullptr && quest->entryPoint->leaderboardType == kLeaderboardFriends) {
    profile_.GetFriendTournaments()
        .GetCurrentTournament(quest->entryPoint->GetLeaderboardKey())
        .AddRun(UnsignedOf(quest->freemiumCost), 0);
  }
  StartQuest(quest);
  // MakeQuestCurrent does not reset this factor, so the value of a caught getaway would otherwise
  // stretch or shorten the ending of this run.
  endingDelayFactor_ = 1.0f;
  world_.TrackRaceStart();
  return kLaunchOk;
}

float QuestManager::ComputeTimeLimit(const Quest& quest) {
  const QuestObjective& first = FirstObjectiveOf(&quest);
  float limit = first.time;
  // The perk lengthens high-score runs that have a time. An objective of 60 s with a perk of 5
  // gets 65 s, while a time of 0 stays 0, which Update takes as not timed.
  if (first.type == QuestObjective::kHighScore && first.time > 0.0f) limit += world_.GetCarPerk(17, 0.0f);
  return limit;
}

// Both MakeQuestCurrent and BeginCurrentQuest go through here. Elapsed time, time limit and timer
// warning are left out, so the caller has to set them.
void QuestManager::ResetRunCounters() {
  won_ = false;
  objectivesMet_ = false;
  ended_ = false;
  speedTickets_ = 0;
  continuesUsed_ = 0;
  runCoins_ = 0.0f;
  runCash_ = 0.0f;
  runEnergy_ = 0.0f;
  runPoints_ = 0.0f;
  checkpointsPassed_ = 0;
  noOutro_ = false;
  // Starts as held because the nitro objective works by loss: Update clears it the first time
  // nitro is not kept, and it stays cleared for the run.
  nitroHeld_ = true;
  endTimer_ = 0;
  endSequenceStarted_ = false;
  playerStopped_ = false;
  rewardsGranted_ = false;
  tournamentOfferPending_ = false;
  // Lets PlaceDistanceFinish request the finish again for the new run.
  if (currentQuest_ != nullptr) currentQuest_->finishPlaced = false;
}

void QuestManager::MakeQuestCurrent(Quest* quest) {
  if (quest == nullptr) return;
  currentQuest_ = quest;
  // Read before the run can change the record, so it keeps the rating the player started with.
  starsBeforeRun_ = static_cast<float>(GetBestStars(quest->questId));
  elapsedTime_ = 0.0f;
  timeLimit_ = ComputeTimeLimit(*quest);
  ResetRunCounters();
  endingDelay_ = EndingMessageTime();
  quest->state = Quest::kStateStarted;
  currentQuestId_ = quest->questId;
  world_.PushCrmEvent("start_mission", quest->questId, -1);
  profile_.GetQuestProgress().SetCurrentQuest(quest->questId);
  if (quest->entryPoint != nullptr && quest->entryPoint->area != nullptr) {
    // The play is registered at the start and not at the result, in the same daily record whose
    // count CanLaunchQuest compares with lockAfterPlay.
    profile_.GetOrCreateDailyRecord(quest->entryPoint->GetDailyRecordName()).RegisterPlay(profile_.Now());
  }
  timerWarningShown_ = false;
  kovo::log::Print("missions: quest %s started (%s, %d track slots)", quest->questId.c_str(),
                   GetLevelDesignKey(*quest).c_str(), GetLevelDesignCount());
}

void QuestManager::StartQuest(Quest* quest) {
  if (quest == nullptr) return;
  MakeQuestCurrent(quest);
  world_.PushLoadingState(kRaceLibrary, kRaceLevel, kNextStateGameplay);
}

// Restarts the run in place: no loading state is pushed, no fee is taken and no daily play is
// registered.
void QuestManager::BeginCurrentQuest() {
  Quest* quest = currentQuest_;
  if (quest == nullptr) return;
  // A quest still in the started state had no result, so the previous attempt is reported as
  // aborted before the state is set again.
  if (quest->state == Quest::kStateStarted) world_.PushCrmEvent("abort_mission", currentQuestId_, -1);
  starsBeforeRun_ = static_cast<float>(GetBestStars(quest->questId));
  currentQuestId_ = kovo::String();
  const bool warned = timerWarningShown_;
  ResetRunCounters();
  timerWarningShown_ = warned;
  elapsedTime_ = 0.0f;
  // The run's play time, added to the profile's total when the run ends.
  profile_.ResetRaceTime();
  timeLimit_ = ComputeTimeLimit(*quest);
  endingDelay_ = EndingMessageTime();
  endingDelayFactor_ = 1.0f;
  quest->state = Quest::kStateStarted;
  currentQuestId_ = quest->questId;
  // A chase left over in phase 3 would make Update fail a restarted getaway at once.
  world_.StopChase();
  kovo::log::Print("missions: quest %s begins again", quest->questId.c_str());
}

void QuestManager::ClearCurrentQuest() {
  currentQuest_ = nullptr;
  starsBeforeRun_ = 0.0f;
}

// --- The run ---

void QuestManager::Update(uint32_t elapsedMs) {
  // The clock stands still unless gameplay is on top and in its playing sub-state, so menus and
  // outros cost no run time.
  if (currentQuest_ == nullptr || !world_.IsGameplayOnTop() || world_.GetGameplaySubState() != kSubStatePlaying) return;
  if (!ended_) {
    elapsedTime_ += static_cast<float>(elapsedMs) / 1000.0f;
    profile_.AddRaceTime(elapsedMs);
  }
  // The first objective alone decides the run; further ones in the list are not judged here.
  const QuestObjective& first = FirstObjective();
  bool met = false;
  bool failed = false;
  switch (first.type) {
    case QuestObjective::kBossBeat:
      break;
    case QuestObjective::kSpeed:
      met = static_cast<float>(speedTickets_) >= first.amount;
      break;
    case QuestObjective::kHighScore:
      // A high-score run cannot miss its goal, it just runs out of time. Passing a checkpoint
      // extends timeLimit_, at most one per update, and the distance is scaled as in
      // GetRemainingDistance.
      met = true;
      if (world_.HasCheckpoint() && world_.GetNextCheckpointDistance() < MetersCovered() / DistanceFactor()) {
        ++checkpointsPassed_;
        timeLimit_ += world_.PickCheckpoint();
      }
      break;
    case QuestObjective::kStunt:
    case QuestObjective::kJumps:
      met = static_cast<float>(world_.GetAerialRunTotal()) >= first.amount;
      break;
    case QuestObjective::kDestruction:
      met = static_cast<float>(world_.GetDestructionRunTotal()) >= first.amount;
      break;
    case QuestObjective::kAbility:
      met = static_cast<float>(world_.ComputeDistanceCoins()) >= first.amount;
      break;
    case QuestObjective::kTime:
    case QuestObjective::kGetaway:
      // Phase 3 of an active chase loses the run. The switch also runs after the run has ended, so
      // sub-phase 3 reached during the ending still changes the delay.
      if (world_.IsChaseActive() && world_.GetChasePhase() == 3) {
        failed = true;
        if (world_.GetChaseSubPhase() == 3) endingDelayFactor_ = kCaughtDelayFactor;
      } else {
        met = true;
      }
      break;
    case QuestObjective::kNitro:
      if (world_.HasPlayerCar() && world_.IsPlayerInGear() && nitroHeld_) {
        met = true;
      } else {
        nitroHeld_ = false;
        failed = true;
      }
      break;
    default:
      met = true;
      break;
  }

  // Once the run has ended, the result in won_ is no longer recomputed; the updates just count the
  // delay. With a delay of 3000 ms and a factor of 1, FinishRun comes on the first update past
  // 3000 ms, provided the car's motion state is 0 or there is no car.
  if (ended_) {
    const uint32_t before = endTimer_;
    endTimer_ += elapsedMs;
    if (before == 0 && !playerStopped_) {
      if (first.type >= QuestObjective::kSpeed && first.type <= QuestObjective::kGetaway) world_.StopPlayerRacer();
      playerStopped_ = true;
    }
    if (static_cast<float>(endTimer_) > static_cast<float>(endingDelay_) * endingDelayFactor_ && !endSequenceStarted_ &&
        (!world_.HasPlayerCar() || world_.GetPlayerMotionState() == 0)) {
      endSequenceStarted_ = true;
      FinishRun(won_);
    }
    return;
  }

  objectivesMet_ = met;
  // A run is measured by time when its objective has one or when there is no objective, otherwise
  // by distance.
  const bool timed = currentQuest_->objectives.empty() || first.time > 0.0f;
  if (timed && timeLimit_ - elapsedTime_ < kTimerWarningSeconds && !timerWarningShown_) {
    timerWarningShown_ = true;
    world_.HudCall("SeeAnimatedTimer");
  }
  if (!failed) {
    const float remaining = timed ? timeLimit_ - elapsedTime_ : GetRemainingDistance();
    // Reaching the goal early does not end the run: it goes on until the time or distance is used
    // up, while a failure ends it at once.
    if (!(remaining < 0.0f)) return;
  }
  // ended_ stays false here, because the player may buy more time. Until the offer is answered, a
  // further update can come this way again, and TournamentEnd has to allow for that.
  if (first.type == QuestObjective::kHighScore && currentQuest_->designIntention != Quest::kTutorialIntention) {
    TournamentEnd();
    return;
  }
  ended_ = true;
  endTimer_ = 0;
  won_ = met;
  endSequenceStarted_ = false;
  // In this chase state the ending phase must not stop the racer again, so the player counts as
  // stopped already.
  playerStopped_ = world_.IsChaseActive() && world_.GetChasePhase() == 3 && world_.GetChaseSubPhase() == 3;
  if (won_ && first.type == QuestObjective::kGetaway) world_.PlayVoice("escapes", IsGetawayQuest());
  world_.AnnounceCombo();
  kovo::log::Print("missions: the run of %s ends %s after %.1f s", currentQuest_->questId.c_str(), won_ ? "won" : "lost",
                   static_cast<double>(elapsedTime_));
}

// Marks the run as won and starts the ending delay; the result itself follows when Update calls
// FinishRun.
void QuestManager::EndRunAsWin(bool closeCombo) {
  if (closeCombo) world_.AnnounceCombo();
  ended_ = true;
  endTimer_ = 0;
  endingDelay_ = EndingMessageTime();
  won_ = true;
  endSequenceStarted_ = false;
  playerStopped_ = false;
}

void QuestManager::TournamentEnd() {
  const TournamentContinueOffer offer = GetTournamentContinueOffer();
  if (!offer.storeItem.empty()) {
    // The offer is shown and the pause state pushed once, however often the expired time leads
    // here.
    if (tournamentOfferPending_) return;
    tournamentOfferPending_ = true;
    world_.HudEndTimeTournament(offer);
    world_.PushPauseState();
    world_.SetGamePaused(true);
    return;
  }
  EndRunAsWin(true);
}

void QuestManager::ContinueTournament() {
  // Mended: outside an offer the answer would pop the gameplay state itself.
  if (!tournamentOfferPending_) return;
  tournamentOfferPending_ = false;
  // Undoes the pause state and the pause that TournamentEnd set up, before the purchase is tried.
  world_.RequestPopState();
  world_.SetGamePaused(false);
  // Worked out again from the same continuesUsed_ as the offer shown, since the counter rises
  // after the purchase. A limit of 60 s with an increase of 15 becomes 75 s; if the purchase
  // fails, the run ends.
  const TournamentContinueOffer offer = GetTournamentContinueOffer();
  kovo::profile::StoreItem item;
  item.name = offer.storeItem;
  item.currency = "coins";
  item.price = offer.price;
  if (!offer.storeItem.empty() && profile_.GetInventory().BuyItem(item)) {
    timeLimit_ += offer.timeIncrease;
  } else {
    EndRunAsWin(false);
  }
  ++continuesUsed_;
}

void QuestManager::EndTournament() {
  if (!tournamentOfferPending_) return;
  tournamentOfferPending_ = false;
  world_.RequestPopState();
  world_.SetGamePaused(false);
  EndRunAsWin(true);
}

bool QuestManager::OnSpeedCamera(RacerEntity* car) {
  if (currentQuest_ == nullptr || currentQuest_->objectives.empty()) return false;
  const QuestObjective& first = FirstObjective();
  if (first.type != QuestObjective::kSpeed || !world_.IsPlayerCar(car)) return false;
  // The speed must be above the threshold, not equal to it; the negated form also turns NaN away.
  if (!(world_.GetSpeed(car) > first.speedPolice1)) return false;
  ++speedTickets_;
  return true;
}

void QuestManager::PlaceDistanceFinish() {
  if (currentQuest_ == nullptr || currentQuest_->objectives.empty()) return;
  const QuestObjective& first = FirstObjective();
  if (first.type != QuestObjective::kDistance || currentQuest_->finishPlaced) return;
  float length = 0.0f;
  int32_t index = 0;
  // Mended: a chunk shorter than a metre would divide by zero; nothing is placed this time.
  if (!world_.GetNewestChunk(&length, &index) || !(length >= 1.0f) || !std::isfinite(length) ||
      !std::isfinite(first.amount)) {
    return;
  }
  // The bounds keep the casts in range, and the length check above keeps the divisor at 1 or more.
  const int64_t amount = static_cast<int64_t>(std::clamp(static_cast<double>(first.amount), 0.0, 1.0e15));
  const int64_t chunk = static_cast<int64_t>(std::min(static_cast<double>(length), 1.0e15));
  const float m = static_cast<float>(amount % chunk);
  // For a distance of 5250 and chunks of 400, m is 5250 % 400 = 50. The test compares 400 * (index
  // + 1) with 5200 and first holds at index 12; the finish window is then 49 to 51.
  if (length * static_cast<float>(index + 1) >= first.amount - m) {
    world_.RequestFinishEvent(m - 1.0f, m + 1.0f);
    currentQuest_->finishPlaced = true;
    kovo::log::Print("missions: the finish of %s is placed %.0f m into chunk %d", currentQuest_->questId.c_str(),
                     static_cast<double>(m), static_cast<int>(index));
  }
}

void QuestManager::FinishRun(bool won) {
  if (currentQuest_ == nullptr) return;
  const int32_t type = currentQuest_->objectives.empty() ? -1 : FirstObjective().type;
  bool outro = false;
  // A boss fight ends as the other races do, through its fade and outro: its results come as the
  // white clears, not under the white rising.
  if (type == QuestObjective::kBossBeat || type == QuestObjective::kSpeed ||
      (type >= QuestObjective::kStunt && type <= QuestObjective::kGetaway)) {
    outro = true;
  } else if (type == QuestObjective::kHighScore) {
    world_.SetNormalTimeSpeed();
    won = true;
    outro = true;
  }
  // On this path the quest is not completed or failed yet; the gameplay sub-state changes to an
  // outro, and one already running is not started again.
  if (outro && !noOutro_) {
    world_.SetNormalTimeSpeed();
    const int32_t sub = world_.GetGameplaySubState();
    if (won && sub != kSubStateWinOutro && sub != kSubStateWinOutroEnd) world_.SetGameplaySubState(kSubStateWinOutro);
    if (!won && sub != kSubStateLoseOutro && sub != kSubStateLoseOutroEnd) {
      world_.SetGameplaySubState(kSubStateLoseOutro);
    }
  } else {
    world_.SetGameplaySubState(kSubStateEndRace);
    // A copy, so that the id stays valid whatever the completion does to the current quest.
    const kovo::String id = currentQuest_->questId;
    won ? CompleteQuest(id) : FailQuest(id);
  }
  world_.ShutDownPlayerCarEffects();
}

void QuestManager::CompleteCurrentMission() {
  if (currentQuest_ == nullptr) return;
  if (!ended_ && currentQuest_->state == Quest::kStateStarted && world_.IsGameplayOnTop() &&
      world_.GetGameplaySubState() == kSubStatePlaying) {
    // During play the win goes through the ending delay like any other; in other states the quest
    // is completed directly.
    EndRunAsWin(true);
    kovo::log::Print("missions: the run of %s ends won by its script after %.1f s", currentQuest_->questId.c_str(),
                     static_cast<double>(elapsedTime_));
    return;
  }
  CompleteQuest(currentQuest_->questId);
}

void QuestManager::CompleteQuest(const kovo::String& questId) {
  Quest* last = nullptr;
  // Every started quest with this id is settled, and the last one found stands for the result
  // below.
  for (const auto& quest : quests_) {
    // Mended: only a started quest completes; a second end of the same run changes nothing.
    if (!(quest->questId == questId) || quest->state != Quest::kStateStarted) continue;
    OnQuestCompleted(quest.get());
    world_.PushCrmEvent("finish_mission", questId, 1);
    last = quest.get();
  }
  if (last == nullptr) return;
  // The run's result is the quest's, however it was completed (the script's own completion
  // comes before the run's end rule would say so).
  if (last == currentQuest_) won_ = true;
  profile_.ResetLostInARow();
  PlayDebriefMusic(true);
  world_.OnTutorialQuestCompleted(last);
  kovo::log::Print("missions: quest %s completed", questId.c_str());
}

void QuestManager::FailQuest(const kovo::String& questId) {
  Quest* last = nullptr;
  for (const auto& quest : quests_) {
    // Quests that are not started are passed over, so a second failure of the same run neither
    // reports nor counts a loss again.
    if (!(quest->questId == questId) || quest->state != Quest::kStateStarted) continue;
    quest->state = Quest::kStateFailed;
    world_.PushCrmEvent("finish_mission", questId, 0);
    last = quest.get();
  }
  if (last == nullptr) return;
  if (last == currentQuest_) won_ = false;
  world_.HudMissionCall("onFailedMission");
  PlayDebriefMusic(false);
  profile_.AddLostInARow();
  world_.OnTutorialQuestFailed(last);
  kovo::log::Print("missions: quest %s failed", questId.c_str());
}

void QuestManager::PlayDebriefMusic() { PlayDebriefMusic(won_); }

void QuestManager::PlayDebriefMusic(bool won) {
  if (world_.IsMusicYielded()) return;
  world_.PlayDebriefMusic(won);
}

void QuestManager::OnQuestCompleted(Quest* quest) {
  if (quest == nullptr) return;
  quest->state = Quest::kStateCompleted;
  // The endless result needs both a high-score objective and at least one star earned; a player
  // without stars gets the ordinary success call.
  const bool endless = FirstObjectiveOf(quest).type == QuestObjective::kHighScore && !quest->objectives.empty() &&
                       profile_.GetQuestProgress().GetTotalStars() != 0;
  world_.HudMissionCall(endless ? "onFinishEndless" : "onSuccessMission");
  // The completion is counted before the chain and the map are refreshed, so both can already take
  // it into account.
  profile_.GetQuestProgress().IncrementCounter(quest->questId);
  UpdateEntryPointChain(quest->entryPoint);
  RefreshMapProgress();
  UnlockCompletionAchievements(quest);
  world_.EndLevelRace();
}
